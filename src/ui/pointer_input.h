#pragma once
// The two pointer rules that every part of the window's interface shares: which rectangle
// a point falls in, and which way a wheel turn goes.

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace tavrel {

// x <= px < x + w and y <= py < y + h; an empty rectangle (zero or negative width or
// height) contains nothing. Worked out in 64 bits so that no rectangle near the edge of
// the int range wraps round.
inline bool rect_contains(const SDL_Rect& r, int px, int py) {
  const std::int64_t dx = std::int64_t{px} - r.x, dy = std::int64_t{py} - r.y;
  return dx >= 0 && dx < r.w && dy >= 0 && dy < r.h;
}

// Notches of a wheel event, positive when turned away from the user; a wheel that the
// system reports flipped is negated. Bounded far beyond any real turn, so that callers
// can negate and multiply the result without overflow.
inline int wheel_steps(const SDL_Event& ev) {
  constexpr int LIMIT = 1'000'000;
  const int y = std::clamp<int>(ev.wheel.y, -LIMIT, LIMIT);
  return ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
}

}  // namespace tavrel
