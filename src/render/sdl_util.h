#pragma once
// Owning handles and small pixel helpers for SDL software surfaces. Every surface the
// render side makes lives in a SurfacePtr; drawing goes straight to surface pixels.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// A straight line from (x1, y1) to (x2, y2), both ends included, `width` pixels thick
// (each point of the line a width-by-width square). Pixels are replaced, not blended.
void draw_line(SDL_Surface* s, int x1, int y1, int x2, int y2, Rgba c, int width = 1);

// Copies src onto dst at (x, y), blended by src's alpha when it has any.
void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y);
// Blits a copy of src whose whole-surface alpha is `alpha` (0..255): each pixel's own
// alpha is multiplied by alpha / 255. src itself is left as it was.
void blit_with_alpha(SDL_Surface* src, SDL_Surface* dst, int x, int y, int alpha);
// A copy of src with the same format, pixels and blend mode; null for null.
SurfacePtr copy_surface(SDL_Surface* src);

// Filtered (bilinear) scaling to exactly w by h; the result keeps src's alpha.
// Returns null for an empty target size. Target pixel (x, y) samples the source at
// ((x + 0.5) * sw / w - 0.5, (y + 0.5) * sh / h - 0.5), so that any part of the target
// can be computed again on its own with the same result (scale_smooth_region).
SurfacePtr scale_smooth(SDL_Surface* src, int w, int h);
// Computes the pixels of `region` of dst (clipped to dst) as scale_smooth of the whole
// src to dst's size would. src and dst have one 32-bit format; false otherwise.
bool scale_smooth_region(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& region);
// The part of a d-pixel target of scale_smooth from s pixels whose value depends on
// source pixels in [a, b): first and one-past-last target index along that axis.
std::pair<int, int> smooth_target_span(int a, int b, int s, int d);

// Unfiltered (nearest-neighbour) scaling to exactly w by h: target pixel (x, y) takes
// source pixel (x * sw / w, y * sh / h), integer division. Returns an opaque surface,
// or null for an empty target size.
SurfacePtr scale_nearest(SDL_Surface* src, int w, int h);
// The pixels of `region` (inside the w by h target) of scale_nearest, as a surface of
// the region's size; null for an empty region.
SurfacePtr scale_nearest_region(SDL_Surface* src, int w, int h, const SDL_Rect& region);
// Draws `region` of the w by h scale_nearest of src onto dst with the target's top left
// at (x, y): straight into dst's pixels when it is a 32-bit RGB surface that holds it.
void draw_nearest(SDL_Surface* src, int w, int h, const SDL_Rect& region, SDL_Surface* dst, int x, int y);
// The part of a d-pixel target of scale_nearest from s pixels that shows source pixels
// in [a, b).
std::pair<int, int> nearest_target_span(int a, int b, int s, int d);

// Rectangles that together hold every pixel in which a and b (of 24 or 32 bits a pixel)
// differ, one per band of band_h rows that has differences, neighbouring bands over much
// the same columns joined; none when they are equal. Surfaces of different size or
// format differ everywhere (b's whole area).
std::vector<SDL_Rect> changed_rects(SDL_Surface* a, SDL_Surface* b, int band_h = 16);

// Reads one pixel as RGBA (tests and screenshots).
Rgba read_pixel(SDL_Surface* s, int x, int y);

}  // namespace tavrel

namespace tavrel {

// Shapes of the menu bar and its panels (sdl_shapes.cpp). Pixels are replaced, not
// blended, like the fills above; everything is clipped to the surface.
// A filled circle of the pixels whose centres lie within radius of (cx, cy).
void fill_circle(SDL_Surface* s, int cx, int cy, int radius, Rgba c);
// A filled triangle: the pixels whose centres lie inside it.
void fill_triangle(SDL_Surface* s, SDL_Point a, SDL_Point b, SDL_Point c, Rgba col);

}  // namespace tavrel
