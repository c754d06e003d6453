/*
 * Turns the adapter's packed monochrome screen bytes into an RGB surface and places it in the
 * window. ssd_geometry picks the pixel size, build_ssd_image decodes bytes of that size into a
 * two-colour picture, and ssd_fit_rect gives the centred rectangle that keeps the aspect ratio.
 */
#include "render/ssd_mirror.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/render_constants.h"

namespace tavrel {

std::pair<int, int> ssd_geometry(int screen_w, int screen_h) {
  auto usable = [](int v) { return v >= 1 && v <= SCREEN_SIZE_MAX; };
  // Each side falls back on its own, so 0 by 32 becomes 128 by 32.
  int w = usable(screen_w) ? screen_w : 128;
  int h = usable(screen_h) ? screen_h : 64;
  return {w, h};
}

SurfacePtr build_ssd_image(std::span<const std::uint8_t> raw_pixels, int w, int h) {
  if (w < 1 || h < 1 || w > SCREEN_SIZE_MAX || h > SCREEN_SIZE_MAX) return nullptr;
  // One bit per pixel, rounded up to whole bytes: 128 by 64 needs 1024.
  const std::size_t need = (static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 7) / 8;
  if (raw_pixels.size() != need) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!s) throw std::runtime_error(std::string("cannot create a surface: ") + SDL_GetError());
  SurfacePtr out(s);
  auto* base = static_cast<std::uint8_t*>(s->pixels);
  // Cleared row by row because the pitch can be wider than w * 3.
  for (int y = 0; y < h; ++y) std::memset(base + y * s->pitch, 0, static_cast<std::size_t>(w) * 3);
  for (std::size_t i = 0; i < raw_pixels.size(); ++i) {
    const std::uint8_t b = raw_pixels[i];
    if (!b) continue;
    // Bytes are laid out in pages of eight rows. With w 128, byte 130 is column 2 of page 1, and
    // its bit 3 lights row 11.
    const int page = static_cast<int>(i / static_cast<std::size_t>(w));
    const int x = static_cast<int>(i % static_cast<std::size_t>(w));
    for (int k = 0; k < 8; ++k) {
      const int y = page * 8 + k;
      if (y >= h || !(b & (1u << k))) continue;
      const Rgb& c = y < _SSD_YELLOW_ROWS ? _SSD_YELLOW : _SSD_BLUE;
      std::uint8_t* p = base + y * s->pitch + x * 3;
      p[0] = static_cast<std::uint8_t>(c[0]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[2]);
    }
  }
  return out;
}

std::optional<SDL_Rect> ssd_fit_rect(int win_w, int win_h, int sw, int sh) {
  const int room_w = win_w - 2 * _SSD_BORDER, room_h = win_h - 2 * _SSD_BORDER;
  if (sw <= 0 || sh <= 0 || room_w <= 0 || room_h <= 0) return std::nullopt;
  // With room of 600 by 360 and a 128 by 64 screen, the scale is min(4.6875, 5.625) = 4.6875,
  // which gives 600 by 300.
  const double scale = std::min(static_cast<double>(room_w) / sw, static_cast<double>(room_h) / sh);
  const int w = static_cast<int>(sw * scale);
  const int h = static_cast<int>(sh * scale);
  if (w <= 0 || h <= 0) return std::nullopt;
  // Both sizes are at most the window's, so plain division rounds down here.
  return SDL_Rect{(win_w - w) / 2, (win_h - h) / 2, w, h};
}

}  // namespace tavrel
