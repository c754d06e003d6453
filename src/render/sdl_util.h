#pragma once
// Owning handles and small pixel helpers for SDL software surfaces. Every surface the
// render side makes lives in a SurfacePtr; drawing goes straight to surface pixels.

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "app/types.h"
#include "skins/sdl_handles.h"  // SurfacePtr
#include "skins/skin_values.h"  // Rgba

namespace tavrel {

struct WindowDestroy {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDestroy>;

struct CursorFree {
  void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorFree>;

inline Rgba rgba(const Rgb& c, int a = 255) { return Rgba{c[0], c[1], c[2], a}; }

// New surfaces; both throw std::runtime_error when SDL cannot make them.
// ARGB with per-pixel alpha:
SurfacePtr make_alpha_surface(int w, int h);
// Opaque XRGB:
SurfacePtr make_opaque_surface(int w, int h);

// Fills r (clipped to the surface) with c, replacing what was there (no blending).
void fill_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c);
void fill_surface(SDL_Surface* s, Rgba c);

// A rectangle with corners rounded at `radius`: filled when `width` is 0, else an
// outline `width` pixels wide that lies inside r. Pixels are replaced, not blended.
void draw_rounded_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c, int radius, int width);

// Copies src onto dst at (x, y), blended by src's alpha when it has any.
void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y);

// Filtered (bilinear) scaling to exactly w by h; the result keeps src's alpha.
// Returns null for an empty target size.
SurfacePtr scale_smooth(SDL_Surface* src, int w, int h);

// Unfiltered (nearest-neighbour) scaling to exactly w by h: target pixel (x, y) takes
// source pixel (x * sw / w, y * sh / h), integer division. Returns an opaque surface,
// or null for an empty target size.
SurfacePtr scale_nearest(SDL_Surface* src, int w, int h);

// Reads one pixel as RGBA (tests and screenshots).
Rgba read_pixel(SDL_Surface* s, int x, int y);

}  // namespace tavrel
