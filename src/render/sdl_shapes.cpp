// Circles and triangles on software surfaces, for the menu bar and its panels.

#include <algorithm>
#include <cmath>

#include "render/sdl_util.h"

namespace tavrel {

namespace {

// Each channel is clamped to 0..255 and then mapped to the surface's own pixel format.
Uint32 map_rgba(SDL_Surface* s, Rgba c) {
  auto clamp = [](int v) { return static_cast<Uint8>(std::clamp(v, 0, 255)); };
  return SDL_MapRGBA(s->format, clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a));
}

}  // namespace

// Fills one horizontal run per row, where half = sqrt(radius² − dy²). For example, with radius 3,
// dy 2 and cx 10, half ≈ 2.24, so the row covers x = ceil(7.76) = 8 through floor(12.24) = 12.
void fill_circle(SDL_Surface* s, int cx, int cy, int radius, Rgba c) {
  if (!s || radius <= 0) return;
  const Uint32 px = map_rgba(s, c);
  for (int dy = -radius; dy <= radius; ++dy) {
    const double yy = dy;
    const double half = std::sqrt(std::max(0.0, radius * radius - yy * yy));
    const int x0 = static_cast<int>(std::ceil(cx - half)), x1 = static_cast<int>(std::floor(cx + half));
    if (x1 < x0) continue;
    SDL_Rect row{x0, cy + dy, x1 - x0 + 1, 1};
    SDL_FillRect(s, &row, px);
  }
}

// Scanline fill sampled at each row's centre, y + 0.5. Rows the centre misses between edges are
// skipped.
void fill_triangle(SDL_Surface* s, SDL_Point a, SDL_Point b, SDL_Point c, Rgba col) {
  if (!s) return;
  const Uint32 px = map_rgba(s, col);
  const int y_min = std::min({a.y, b.y, c.y}), y_max = std::max({a.y, b.y, c.y});
  const SDL_Point pts[3] = {a, b, c};
  for (int y = y_min; y <= y_max; ++y) {
    const double cy = y + 0.5;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 3; ++i) {
      const SDL_Point p = pts[i], q = pts[(i + 1) % 3];
      // The test is half-open at each edge's upper end, so a vertex shared by two edges counts
      // once. Horizontal edges never pass, which keeps the division below away from zero.
      if ((p.y <= cy && q.y > cy) || (q.y <= cy && p.y > cy)) {
        const double x = p.x + (cy - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    if (hi < lo) continue;
    // Pixel x is filled when its centre, x + 0.5, lies within [lo, hi].
    const int x0 = static_cast<int>(std::ceil(lo - 0.5)), x1 = static_cast<int>(std::floor(hi - 0.5));
    if (x1 < x0) continue;
    SDL_Rect row{x0, y, x1 - x0 + 1, 1};
    SDL_FillRect(s, &row, px);
  }
}

}  // namespace tavrel
