/*
 * Software drawing on SDL surfaces: creating surfaces, rounded rectangles, thick lines, alpha
 * blits, bilinear and nearest-neighbour scaling, and finding what changed between two frames.
 * These pieces let a scaled image be redrawn in part. changed_rects finds the changed source
 * rectangles, nearest_target_span or smooth_target_span maps each one to the target pixels it
 * affects, and draw_nearest or scale_smooth_region writes only those pixels. Both scalers compute
 * each target pixel from its own index alone, so a part drawn alone matches the same pixels of a
 * full draw. Failing to create, copy or convert a surface throws std::runtime_error.
 */
#include "render/sdl_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

namespace {

// Negative sizes become 0. The result always has 32 bits per pixel in the given format.
SurfacePtr make_surface(int w, int h, Uint32 format) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 0), std::max(h, 0), 32, format);
  if (!s) throw std::runtime_error(std::string("cannot create a surface: ") + SDL_GetError());
  return SurfacePtr(s);
}

Uint32 map_color(SDL_Surface* s, Rgba c) {
  auto clamp = [](int v) { return static_cast<Uint8>(std::clamp(v, 0, 255)); };
  return SDL_MapRGBA(s->format, clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a));
}

// Horizontal extent [x0, x1) of row y inside the rounded rectangle r (radius already
// limited to half the shorter side); empty when the row lies outside.
std::pair<int, int> rounded_span(const SDL_Rect& r, int radius, int y) {
  if (r.w <= 0 || r.h <= 0 || y < r.y || y >= r.y + r.h) return {0, 0};
  int x0 = r.x, x1 = r.x + r.w;
  if (radius <= 0) return {x0, x1};
  // Distance of the row centre beyond the straight part of the sides. For r = {0,0,10,10}, radius
  // 4 and y = 0: dy = 3.5, rr = 3.75, half ≈ 1.94, left = ceil(1.56) = 2 and right = floor(7.44) +
  // 1 = 8, so the span is [2, 8).
  double cy = y + 0.5;
  double dy = 0;
  if (cy < r.y + radius)
    dy = (r.y + radius) - cy;
  else if (cy > r.y + r.h - radius)
    dy = cy - (r.y + r.h - radius);
  // Rows between the top and bottom corner arcs span the full width.
  if (dy <= 0) return {x0, x1};
  double rr = static_cast<double>(radius) * radius - dy * dy;
  if (rr < 0) return {0, 0};
  double half = std::sqrt(rr);
  // A pixel belongs when its centre lies within the corner circle.
  int left = static_cast<int>(std::ceil((r.x + radius) - half - 0.5));
  int right = static_cast<int>(std::floor((r.x + r.w - radius) + half - 0.5)) + 1;
  return {std::max(x0, left), std::min(x1, right)};
}

// An empty or reversed span draws nothing.
void fill_span(SDL_Surface* s, int y, int x0, int x1, Uint32 px) {
  if (x1 <= x0) return;
  SDL_Rect row{x0, y, x1 - x0, 1};
  SDL_FillRect(s, &row, px);
}

}  // namespace

// Blending is on, so blitting this surface mixes it into the target by its own alpha.
SurfacePtr make_alpha_surface(int w, int h) {
  SurfacePtr s = make_surface(w, h, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
  return s;
}

// Blending is off, so a blit copies the pixels unchanged.
SurfacePtr make_opaque_surface(int w, int h) {
  SurfacePtr s = make_surface(w, h, SDL_PIXELFORMAT_RGB888);
  SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_NONE);
  return s;
}

void fill_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c) {
  if (!s || r.w <= 0 || r.h <= 0) return;
  SDL_FillRect(s, &r, map_color(s, c));
}

void fill_surface(SDL_Surface* s, Rgba c) {
  if (!s) return;
  SDL_FillRect(s, nullptr, map_color(s, c));
}

// Fills the shape when width is 0 or less, or when the border leaves no inside. Otherwise it draws
// an outline width pixels thick. Each row gets the outer span minus the inner rectangle's span,
// and the inner radius is the outer radius less the width.
void draw_rounded_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c, int radius, int width) {
  if (!s || r.w <= 0 || r.h <= 0) return;
  const Uint32 px = map_color(s, c);
  // For example, a 30×10 rectangle asked for radius 8 gets radius 5.
  int rad = std::clamp(radius, 0, std::min(r.w, r.h) / 2);
  SDL_Rect inner{r.x + width, r.y + width, r.w - 2 * width, r.h - 2 * width};
  int inner_rad = std::clamp(rad - width, 0, std::max(0, std::min(inner.w, inner.h) / 2));
  bool hollow = width > 0 && inner.w > 0 && inner.h > 0;
  // Rows are clipped to the surface here; columns are left to SDL_FillRect's own clipping.
  int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, s->h);
  for (int y = y0; y < y1; ++y) {
    auto [ox0, ox1] = rounded_span(r, rad, y);
    if (!hollow) {
      fill_span(s, y, ox0, ox1, px);
      continue;
    }
    auto [ix0, ix1] = rounded_span(inner, inner_rad, y);
    // Rows in the top or bottom border band, above or below the inner rectangle, are filled
    // across.
    if (ix1 <= ix0) {
      fill_span(s, y, ox0, ox1, px);
    } else {
      // The left and right border pieces, each kept within the outer span.
      fill_span(s, y, ox0, std::min(ix0, ox1), px);
      fill_span(s, y, std::max(ix1, ox0), ox1, px);
    }
  }
}

// Bresenham's line, endpoints included. Each point is stamped as a width×width square. Width 3
// gives off 1, a square from x−1 to x+1, while even widths extend one pixel further right and
// down.
void draw_line(SDL_Surface* s, int x1, int y1, int x2, int y2, Rgba c, int width) {
  if (!s || width <= 0) return;
  const Uint32 px = map_color(s, c);
  const int off = (width - 1) / 2;
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  for (;;) {
    SDL_Rect dot{x - off, y - off, width, width};
    SDL_FillRect(s, &dot, px);
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// A null source gives null rather than an error.
SurfacePtr copy_surface(SDL_Surface* src) {
  if (!src) return nullptr;
  SurfacePtr out(SDL_DuplicateSurface(src));
  if (!out) throw std::runtime_error(std::string("cannot copy a surface: ") + SDL_GetError());
  return out;
}

// Works on a copy, so the source's blend mode and alpha modulation stay untouched. This costs one
// full surface copy per call.
void blit_with_alpha(SDL_Surface* src, SDL_Surface* dst, int x, int y, int alpha) {
  if (!src || !dst) return;
  SurfacePtr c = copy_surface(src);
  SDL_SetSurfaceBlendMode(c.get(), SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(c.get(), static_cast<Uint8>(std::clamp(alpha, 0, 255)));
  blit_at(c.get(), dst, x, y);
}

// SDL_BlitSurface uses only the position of `at`, so the source is drawn whole, clipped to dst.
void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (!src || !dst) return;
  SDL_Rect at{x, y, src->w, src->h};
  SDL_BlitSurface(src, nullptr, dst, &at);
}

// Returns null for empty input. The result takes the source's blend mode.
SurfacePtr scale_smooth(SDL_Surface* src, int w, int h) {
  if (!src || w <= 0 || h <= 0 || src->w <= 0 || src->h <= 0) return nullptr;
  // The filter works on 32-bit pixels, source and target in one format.
  SurfacePtr converted;
  SDL_Surface* from = src;
  if (src->format->BytesPerPixel != 4) {
    converted.reset(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) throw std::runtime_error(std::string("cannot convert a surface: ") + SDL_GetError());
    from = converted.get();
  }
  SurfacePtr out = make_surface(w, h, from->format->format);
  scale_smooth_region(from, out.get(), SDL_Rect{0, 0, w, h});
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(src, &mode);
  SDL_SetSurfaceBlendMode(out.get(), mode);
  return out;
}

namespace {

// One axis of the bilinear filter: target index i reads source indices i0 and i1 with
// the weight w / 256 on i1. Fixed point, so that every target pixel comes out the same
// whichever part of the target is computed.
struct Tap {
  int i0 = 0, i1 = 0;
  std::uint32_t w = 0;
};

// Example with s = 4 and d = 8. For i = 3, pos = 7·4·256/16 − 128 = 320, giving i0 = 1 and w = 64,
// a source position of 1.25. For i = 0, pos = −64, which gives i0 = 0 and w = 0.
Tap smooth_tap(int i, int s, int d) {
  // Source position in 1/256 pixels: (i + 0.5) * s / d - 0.5, clamped to the edges.
  const std::int64_t pos = (2 * static_cast<std::int64_t>(i) + 1) * s * 256 / (2 * static_cast<std::int64_t>(d)) - 128;
  Tap t;
  if (pos > 0) {
    t.i0 = static_cast<int>(pos >> 8);
    t.w = static_cast<std::uint32_t>(pos & 255);
  }
  // At or past the last source pixel, both taps read that pixel with no weight. For s = 4, d = 8
  // and i = 7, pos = 832 would give i0 = 3, and that is clamped.
  if (t.i0 >= s - 1) {
    t.i0 = s - 1;
    t.w = 0;
  }
  t.i1 = std::min(t.i0 + 1, s - 1);
  return t;
}

// The four 8-bit channels of a and b mixed by w / 256, two channels per multiply.
inline std::uint32_t lerp_px(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // Because iw + w = 256, each 16-bit lane holds at most 255·256 = 65280. That lets channels 0 and
  // 2, then 1 and 3, be mixed in one multiply each without spilling into each other.
  const std::uint32_t iw = 256 - w;
  const std::uint32_t even = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const std::uint32_t odd = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  return even | (odd << 8);
}

class SurfaceLock {
 public:
  // Locks only surfaces SDL says must be locked, and unlocks on destruction only what it locked.
  explicit SurfaceLock(SDL_Surface* s) : s_(SDL_MUSTLOCK(s) ? s : nullptr) {
    if (s_ && SDL_LockSurface(s_) != 0) s_ = nullptr;
  }
  ~SurfaceLock() {
    if (s_) SDL_UnlockSurface(s_);
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

 private:
  SDL_Surface* s_;
};

}  // namespace

// Writes the pixels of region, clipped to dst, from a bilinear scaling of all of src to dst's full
// size. Returns false when src is null or empty, or when src is not 32-bit or differs in format
// from dst. An empty region returns true and draws nothing.
bool scale_smooth_region(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& region) {
  if (!src || !dst || src->w <= 0 || src->h <= 0) return false;
  if (src->format->BytesPerPixel != 4 || src->format->format != dst->format->format) return false;
  const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
  const int x1 = std::min(region.x + region.w, dst->w), y1 = std::min(region.y + region.h, dst->h);
  if (x1 <= x0 || y1 <= y0) return true;
  // The horizontal taps depend only on the column, so they are computed once and reused for every
  // row.
  std::vector<Tap> xs(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) xs[static_cast<std::size_t>(x - x0)] = smooth_tap(x, src->w, dst->w);
  SurfaceLock lock_src(src), lock_dst(dst);
  const auto* sbase = static_cast<const std::uint8_t*>(src->pixels);
  auto* dbase = static_cast<std::uint8_t*>(dst->pixels);
  for (int y = y0; y < y1; ++y) {
    const Tap ty = smooth_tap(y, src->h, dst->h);
    const auto* r0 = reinterpret_cast<const std::uint32_t*>(sbase + static_cast<std::ptrdiff_t>(ty.i0) * src->pitch);
    const auto* r1 = reinterpret_cast<const std::uint32_t*>(sbase + static_cast<std::ptrdiff_t>(ty.i1) * src->pitch);
    auto* out = reinterpret_cast<std::uint32_t*>(dbase + static_cast<std::ptrdiff_t>(y) * dst->pitch);
    for (int x = x0; x < x1; ++x) {
      const Tap& tx = xs[static_cast<std::size_t>(x - x0)];
      const std::uint32_t top = lerp_px(r0[tx.i0], r0[tx.i1], tx.w);
      const std::uint32_t bottom = lerp_px(r1[tx.i0], r1[tx.i1], tx.w);
      out[x] = lerp_px(top, bottom, ty.w);
    }
  }
  return true;
}

// Returns the target indices [first, last) whose two taps read any source index in [a, b), or (0,
// 0) when there are none. It checks every one of the d targets.
std::pair<int, int> smooth_target_span(int a, int b, int s, int d) {
  // The taps move monotonically with the target index: the span is one run.
  int first = d, last = -1;
  for (int i = 0; i < d; ++i) {
    const Tap t = smooth_tap(i, s, d);
    if (t.i1 >= a && t.i0 < b) {
      first = std::min(first, i);
      last = i;
    }
  }
  return last < first ? std::make_pair(0, 0) : std::make_pair(first, last + 1);
}

namespace {

// Target pixels [x0, x1) x [y0, y1) of a nearest-neighbour scaling of `from` (RGB888) to
// w by h, written to `out` with (x0, y0) at its top left. Target rows that show the same
// source row are copies of the row above.
void nearest_into(SDL_Surface* from, int w, int h, int x0, int y0, int x1, int y1, SDL_Surface* out, int ox = 0,
                  int oy = 0) {
  const int sw = from->w, sh = from->h;
  std::vector<int> xmap(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x)
    xmap[static_cast<std::size_t>(x - x0)] = static_cast<int>(static_cast<std::int64_t>(x) * sw / w);
  const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Uint32);
  int last_sy = -1;
  for (int y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(static_cast<std::int64_t>(y) * sh / h);
    // ox and oy place the target pixel (x0, y0) within out.
    auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + (oy + y - y0) * out->pitch) + ox;
    // last_sy starts at −1, so the first row is always computed and a copied row always has a
    // written row above it.
    if (sy == last_sy) {
      std::memcpy(drow, reinterpret_cast<const Uint8*>(drow) - out->pitch, row_bytes);
      continue;
    }
    auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) + sy * from->pitch);
    for (std::size_t i = 0; i < xmap.size(); ++i) drow[i] = srow[xmap[i]];
    last_sy = sy;
  }
}

}  // namespace

// Converting to RGB888 lets nearest_into copy 32-bit pixels directly. The result is opaque.
SurfacePtr scale_nearest(SDL_Surface* src, int w, int h) {
  if (!src || w <= 0 || h <= 0 || src->w <= 0 || src->h <= 0) return nullptr;
  SurfacePtr from(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGB888, 0));
  if (!from) throw std::runtime_error(std::string("cannot convert a surface: ") + SDL_GetError());
  SurfacePtr out = make_opaque_surface(w, h);
  nearest_into(from.get(), w, h, 0, 0, w, h, out.get());
  return out;
}

// The region is in target coordinates and clipped to w×h. Only that part is returned, in a surface
// of its size.
SurfacePtr scale_nearest_region(SDL_Surface* src, int w, int h, const SDL_Rect& region) {
  if (!src || w <= 0 || h <= 0 || src->w <= 0 || src->h <= 0) return nullptr;
  const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
  const int x1 = std::min(region.x + region.w, w), y1 = std::min(region.y + region.h, h);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  SurfacePtr from(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGB888, 0));
  if (!from) throw std::runtime_error(std::string("cannot convert a surface: ") + SDL_GetError());
  SurfacePtr out = make_opaque_surface(x1 - x0, y1 - y0);
  nearest_into(from.get(), w, h, x0, y0, x1, y1, out.get());
  return out;
}

// Draws the region of src scaled to w×h at (x, y) plus the region's origin. It writes straight
// into dst when the part lies fully inside dst and dst is RGB888. Otherwise it builds the part
// separately and blits it, leaving clipping and format conversion to SDL.
void draw_nearest(SDL_Surface* src, int w, int h, const SDL_Rect& region, SDL_Surface* dst, int x, int y) {
  if (!src || !dst || w <= 0 || h <= 0 || src->w <= 0 || src->h <= 0) return;
  const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
  const int x1 = std::min(region.x + region.w, w), y1 = std::min(region.y + region.h, h);
  if (x1 <= x0 || y1 <= y0) return;
  const bool inside = x + x0 >= 0 && y + y0 >= 0 && x + x1 <= dst->w && y + y1 <= dst->h;
  if (!inside || dst->format->format != SDL_PIXELFORMAT_RGB888) {
    if (SurfacePtr part = scale_nearest_region(src, w, h, region)) blit_at(part.get(), dst, x + x0, y + y0);
    return;
  }
  SurfacePtr from(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGB888, 0));
  if (!from) throw std::runtime_error(std::string("cannot convert a surface: ") + SDL_GetError());
  SurfaceLock lock(dst);
  nearest_into(from.get(), w, h, x0, y0, x1, y1, dst, x + x0, y + y0);
}

// Maps source range [a, b) to the targets that show it. For example, with s = 128, d = 512, a = 10
// and b = 12: first = 40 and last = 48, and targets 40..47 show source pixels 10 and 11.
std::pair<int, int> nearest_target_span(int a, int b, int s, int d) {
  // Target i shows source i * s / d (rounded down): the first i with i * s >= a * d.
  auto first_at = [&](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>((v * d + s - 1) / s, 0, d));
  };
  const int first = first_at(std::max(a, 0)), last = first_at(std::min(b, s));
  return last <= first ? std::make_pair(0, 0) : std::make_pair(first, last);
}

namespace {

// First and last pixel index in which two rows of n pixels of `bpp` bytes differ.
template <typename Px>
std::pair<int, int> row_diff_span(const std::uint8_t* ra, const std::uint8_t* rb, int n) {
  Px pa{}, pb{};
  // Pixels are read through memcpy, so 3-byte pixels need no alignment.
  auto at = [&](const std::uint8_t* r, int i, Px& out) { std::memcpy(&out, r + static_cast<std::ptrdiff_t>(i) * sizeof(Px), sizeof(Px)); };
  int l = 0;
  for (; l < n; ++l) {
    at(ra, l, pa);
    at(rb, l, pb);
    if (pa != pb) break;
  }
  // The scan stops at l, so when only one pixel differs, l and r are equal.
  int r = n - 1;
  for (; r > l; --r) {
    at(ra, r, pa);
    at(rb, r, pb);
    if (pa != pb) break;
  }
  return {l, r};
}

struct Px3 {
  std::uint8_t v[3];
  bool operator!=(const Px3& o) const { return std::memcmp(v, o.v, 3) != 0; }
};

}  // namespace

// Compares a, the earlier picture, with b in bands of band_h rows. Each band that differs gives
// the bounding rectangle of its changed rows and columns. The whole of b comes back when a is
// missing, differs in size or format, or has other than 3 or 4 bytes per pixel. An empty b or an
// unchanged picture gives an empty list.
std::vector<SDL_Rect> changed_rects(SDL_Surface* a, SDL_Surface* b, int band_h) {
  std::vector<SDL_Rect> out;
  if (!b || b->w <= 0 || b->h <= 0) return out;
  const int bpp = b->format->BytesPerPixel;
  if (!a || a->w != b->w || a->h != b->h || a->format->format != b->format->format || (bpp != 3 && bpp != 4)) {
    out.push_back(SDL_Rect{0, 0, b->w, b->h});
    return out;
  }
  band_h = std::max(band_h, 1);
  const std::size_t row_bytes = static_cast<std::size_t>(b->w) * static_cast<std::size_t>(bpp);
  SurfaceLock lock_a(a), lock_b(b);
  for (int band = 0; band < b->h; band += band_h) {
    int left = b->w, right = -1, top = -1, bottom = -1;
    for (int y = band; y < std::min(band + band_h, b->h); ++y) {
      const auto* ra = static_cast<const std::uint8_t*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch;
      const auto* rb = static_cast<const std::uint8_t*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch;
      // Only w·bpp bytes are compared, so any padding at the end of a row is ignored.
      if (std::memcmp(ra, rb, row_bytes) == 0) continue;
      const auto [l, r] = bpp == 4 ? row_diff_span<std::uint32_t>(ra, rb, b->w) : row_diff_span<Px3>(ra, rb, b->w);
      left = std::min(left, l);
      right = std::max(right, r);
      if (top < 0) top = y;
      bottom = y;
    }
    if (top < 0) continue;
    SDL_Rect r{left, top, right - left + 1, bottom - top + 1};
    // A band that continues the one above over much the same columns joins it.
    if (!out.empty()) {
      SDL_Rect& prev = out.back();
      // Applies when the previous rectangle reaches into the band just above. The two join only if
      // 4·area(union) ≤ 5·(the sum of their areas). For example, {0,0,10,8} and {0,8,10,8} join,
      // since 640 ≤ 800. {0,0,2,8} and {100,8,2,8} stay apart.
      if (prev.y + prev.h > band - band_h) {
        SDL_Rect u;
        SDL_UnionRect(&prev, &r, &u);
        if (static_cast<std::int64_t>(u.w) * u.h * 4 <= (static_cast<std::int64_t>(prev.w) * prev.h + static_cast<std::int64_t>(r.w) * r.h) * 5) {
          prev = u;
          continue;
        }
      }
    }
    out.push_back(r);
  }
  return out;
}

// Reads one pixel of any 1 to 4 byte format, without locking the surface. A null surface or a
// position out of bounds gives a zeroed Rgba.
Rgba read_pixel(SDL_Surface* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {};
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  Uint32 v = 0;
  switch (s->format->BytesPerPixel) {
    case 1: v = *p; break;
    case 2: v = *reinterpret_cast<const Uint16*>(p); break;
    case 3:
      // A 3-byte pixel is assembled byte by byte in the platform's byte order.
      v = SDL_BYTEORDER == SDL_BIG_ENDIAN ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[0] | p[1] << 8 | p[2] << 16);
      break;
    default: v = *reinterpret_cast<const Uint32*>(p); break;
  }
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  return Rgba{r, g, b, a};
}

}  // namespace tavrel
