#pragma once
// Sizes and colours shared by the menu bar, its menus, the device badge and panel and the
// serial-port selector. GUI pixels unless a name says otherwise.

#include "app/constants.h"
#include "app/types.h"
#include "skins/skin_values.h"

namespace tavrel {

inline constexpr int MB_H = 22;               // bar and tab height; dropdowns start here
inline constexpr int MB_HOVER_Y = 30;         // window pixels from the top that show the bar
inline constexpr double MB_SHOW_SEC = 3.0;    // the bar stays shown this long after start-up
inline constexpr int MB_TAB_PAD_X = 12;       // space left and right of a tab label
inline constexpr int MB_DROP_W = 200;         // width of a menu dropdown
inline constexpr int MB_ITEM_H = 22;          // height of a dropdown item
inline constexpr int MB_SEP_H = 9;            // height of a dropdown separator
inline constexpr int MB_DROP_PAD_Y = 4;       // space above the first and below the last entry

inline constexpr Rgba MB_COL_BAR_BG{30, 30, 30, 210};
inline constexpr Rgb MB_COL_TAB_HOVER{60, 60, 60};
inline constexpr Rgb MB_COL_TAB_OPEN{70, 70, 70};
inline constexpr Rgba MB_COL_DROP_BG{40, 40, 40, 230};
inline constexpr Rgb MB_COL_ITEM_HOV{70, 110, 180};
inline constexpr Rgb MB_COL_TEXT{220, 220, 220};
inline constexpr Rgb MB_COL_TEXT_DIS{100, 100, 100};
inline constexpr Rgb MB_COL_SEP{80, 80, 80};

inline constexpr int PORT_W = 175;       // width of the port field
inline constexpr int PORT_DROP_W = 200;  // width of the port dropdown

// ENABLE_BAUD_NEGOTIATION (app/constants.h) is off: the field and the panel show no rate.

}  // namespace tavrel
