#pragma once
// Fixed numbers of the render module: window sizes, the GUI minimum, the mirror colours
// and the default skin of each controller type.

#include <array>
#include <cstdint>
#include <string_view>

#include "app/types.h"

namespace tavrel {

inline constexpr int DEFAULT_WIN_W = 800;  // pixels
inline constexpr int DEFAULT_WIN_H = 560;  // pixels
// The largest window side the program sets; larger remembered sizes are ignored.
inline constexpr int MAX_WINDOW_SIDE = 16384;
// Below this window size the GUI layer is laid out larger and scaled down.
inline constexpr int GUI_MIN_W = 570;
inline constexpr int GUI_MIN_H = 190;
inline constexpr bool SHOW_RATE_COUNTERS = false;
inline constexpr int FRAME_RATE = 60;  // frames per second, at most

// Window colour while no background is selected.
inline constexpr Rgb NO_SKIN_FILL{20, 20, 20};

// Device screen mirror: the top rows of the adapter's screen are yellow, the rest blue.
inline constexpr int _SSD_YELLOW_ROWS = 16;
inline constexpr Rgb _SSD_YELLOW{255, 220, 0};
inline constexpr Rgb _SSD_BLUE{50, 200, 255};
inline constexpr int _SSD_BORDER = 4;  // frame width and corner radius, window pixels
inline constexpr Rgb _SSD_BORDER_COL{60, 60, 60};
// Adapter screen sizes outside this range are treated as absent.
inline constexpr int SCREEN_SIZE_MAX = 1024;

// The controller types in the order the catalogue sorts them.
inline constexpr std::array<std::string_view, 5> CTRL_TYPES{"nes", "snes", "n64", "gamecube",
                                                            "classiccontroller"};

struct CtrlDefaultSkin {
  std::string_view ctrl_type;
  std::string_view skin_name;
  std::string_view background_name;
};
inline constexpr std::array<CtrlDefaultSkin, 5> _CTRL_DEFAULT_SKINS{{
    {"nes", "QK Vector NES", "Background"},
    {"snes", "QK Vector SNES", "Background"},
    {"n64", "QK Vector N64", "Background"},
    {"gamecube", "Vector Style with D-Pad", "Basic"},
    {"classiccontroller", "Wii Classic Controller", "Black Background"},
}};

}  // namespace tavrel
