#include "render/sdl_util.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

namespace {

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
  double cy = y + 0.5;
  double dy = 0;
  if (cy < r.y + radius)
    dy = (r.y + radius) - cy;
  else if (cy > r.y + r.h - radius)
    dy = cy - (r.y + r.h - radius);
  if (dy <= 0) return {x0, x1};
  double rr = static_cast<double>(radius) * radius - dy * dy;
  if (rr < 0) return {0, 0};
  double half = std::sqrt(rr);
  // A pixel belongs when its centre lies within the corner circle.
  int left = static_cast<int>(std::ceil((r.x + radius) - half - 0.5));
  int right = static_cast<int>(std::floor((r.x + r.w - radius) + half - 0.5)) + 1;
  return {std::max(x0, left), std::min(x1, right)};
}

void fill_span(SDL_Surface* s, int y, int x0, int x1, Uint32 px) {
  if (x1 <= x0) return;
  SDL_Rect row{x0, y, x1 - x0, 1};
  SDL_FillRect(s, &row, px);
}

}  // namespace

SurfacePtr make_alpha_surface(int w, int h) {
  SurfacePtr s = make_surface(w, h, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
  return s;
}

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

void draw_rounded_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c, int radius, int width) {
  if (!s || r.w <= 0 || r.h <= 0) return;
  const Uint32 px = map_color(s, c);
  int rad = std::clamp(radius, 0, std::min(r.w, r.h) / 2);
  SDL_Rect inner{r.x + width, r.y + width, r.w - 2 * width, r.h - 2 * width};
  int inner_rad = std::clamp(rad - width, 0, std::max(0, std::min(inner.w, inner.h) / 2));
  bool hollow = width > 0 && inner.w > 0 && inner.h > 0;
  int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, s->h);
  for (int y = y0; y < y1; ++y) {
    auto [ox0, ox1] = rounded_span(r, rad, y);
    if (!hollow) {
      fill_span(s, y, ox0, ox1, px);
      continue;
    }
    auto [ix0, ix1] = rounded_span(inner, inner_rad, y);
    if (ix1 <= ix0) {
      fill_span(s, y, ox0, ox1, px);
    } else {
      fill_span(s, y, ox0, std::min(ix0, ox1), px);
      fill_span(s, y, std::max(ix1, ox0), ox1, px);
    }
  }
}

void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (!src || !dst) return;
  SDL_Rect at{x, y, src->w, src->h};
  SDL_BlitSurface(src, nullptr, dst, &at);
}

SurfacePtr scale_smooth(SDL_Surface* src, int w, int h) {
  if (!src || w <= 0 || h <= 0 || src->w <= 0 || src->h <= 0) return nullptr;
  // The linear stretcher wants two 32-bit surfaces of one format.
  SurfacePtr converted;
  SDL_Surface* from = src;
  if (src->format->BytesPerPixel != 4) {
    converted.reset(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) throw std::runtime_error(std::string("cannot convert a surface: ") + SDL_GetError());
    from = converted.get();
  }
  SurfacePtr out = make_surface(w, h, from->format->format);
  if (SDL_SoftStretchLinear(from, nullptr, out.get(), nullptr) != 0) {
    // Some formats are refused by the linear stretcher: fall back to a plain copy scale.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(from, nullptr, out.get(), nullptr);
  }
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(src, &mode);
  SDL_SetSurfaceBlendMode(out.get(), mode);
  return out;
}

SurfacePtr scale_nearest(SDL_Surface* src, int w, int h) {
  if (!src || w <= 0 || h <= 0 || src->w <= 0 || src->h <= 0) return nullptr;
  SurfacePtr from(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGB888, 0));
  if (!from) throw std::runtime_error(std::string("cannot convert a surface: ") + SDL_GetError());
  SurfacePtr out = make_opaque_surface(w, h);
  const int sw = from->w, sh = from->h;
  std::vector<int> xmap(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) xmap[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * sw / w);
  for (int y = 0; y < h; ++y) {
    int sy = static_cast<int>(static_cast<std::int64_t>(y) * sh / h);
    auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) + sy * from->pitch);
    auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < w; ++x) drow[x] = srow[xmap[static_cast<std::size_t>(x)]];
  }
  return out;
}

Rgba read_pixel(SDL_Surface* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {};
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  Uint32 v = 0;
  switch (s->format->BytesPerPixel) {
    case 1: v = *p; break;
    case 2: v = *reinterpret_cast<const Uint16*>(p); break;
    case 3:
      v = SDL_BYTEORDER == SDL_BIG_ENDIAN ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[0] | p[1] << 8 | p[2] << 16);
      break;
    default: v = *reinterpret_cast<const Uint32*>(p); break;
  }
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  return Rgba{r, g, b, a};
}

}  // namespace tavrel
