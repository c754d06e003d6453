#pragma once
// The adapter's screen as a picture: a frame in the SSD1306 page layout (pages of 8
// pixel rows; byte page * w + column; bit k the pixel in row page * 8 + k) becomes an
// RGB image, and the image is fitted into the window inside a grey frame.

#include <SDL.h>

#include <optional>
#include <span>
#include <utility>

#include "app/types.h"
#include "skins/sdl_handles.h"

namespace tavrel {

// The screen size to use for screen_w / screen_h as the adapter reported them: 0 means
// the adapter's 128 by 64, and sizes outside 1..1024 are treated as absent (also 128 by 64).
std::pair<int, int> ssd_geometry(int screen_w, int screen_h);

// The frame as a w by h 24-bit RGB image, lit pixels yellow in the top rows and blue
// below; null when the frame is not exactly (w * h + 7) / 8 bytes long.
SurfacePtr build_ssd_image(std::span<const std::uint8_t> raw_pixels, int w, int h);

// Where an sw by sh image is drawn in a window: the largest size that leaves the frame
// band (4 pixels) on every side, centred. Null when the window leaves no room.
std::optional<SDL_Rect> ssd_fit_rect(int win_w, int win_h, int sw, int sh);

}  // namespace tavrel
