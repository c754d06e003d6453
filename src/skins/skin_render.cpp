// Drawing a skin: fill, background, then analog bars, buttons, range buttons, sticks,
// details and counters, each kind over the ones before it.

#include <cmath>
#include <cstdlib>

#include "skins/skin.h"

namespace tavrel {

namespace {

// Positions come from untrusted files: clamp them far outside any surface before they
// become SDL rectangles, so that SDL's clipping arithmetic cannot overflow.
constexpr double COORD_LIMIT = 1 << 24;

int cut(double v) {
  if (!(v > -COORD_LIMIT)) return -static_cast<int>(COORD_LIMIT);
  if (!(v < COORD_LIMIT)) return static_cast<int>(COORD_LIMIT);
  return static_cast<int>(std::trunc(v));
}

void blit(SDL_Surface* src, SDL_Surface* dst, double x, double y, const SDL_Rect* part = nullptr) {
  if (src == nullptr) return;
  SDL_Rect at{cut(x), cut(y), 0, 0};
  SDL_Rect srect;
  if (part != nullptr) srect = *part;
  SDL_BlitSurface(src, part != nullptr ? &srect : nullptr, dst, &at);
}

int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

void Skin::render(SDL_Surface* surface, const Background& background, const SkinRenderOptions& o) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  if (surface == nullptr) return;
  const std::string& bg_name = background.name;

  const Rgb fill = o.bg_under_color ? *o.bg_under_color : Rgb{background.color.r, background.color.g, background.color.b};
  SDL_FillRect(surface, nullptr,
               SDL_MapRGBA(surface->format, static_cast<Uint8>(clamp_byte(fill[0])), static_cast<Uint8>(clamp_byte(fill[1])),
                           static_cast<Uint8>(clamp_byte(fill[2])), 255));
  blit(background.img.get(), surface, 0, 0);

  for (const auto& a : analogs) {
    if (!_is_analog_valid_for_type(a.name) || !a.enabled(bg_name)) continue;
    const double val = a.reverse ? 255 - a.value : a.value;
    const double W = a.width, H = a.height;
    SDL_Rect part{0, 0, a.width, a.height};
    double dx = a.x, dy = a.y;
    if (a.direction == "right") {
      part.w = cut(W * val / 255.0);
    } else if (a.direction == "left") {
      // The position is cut by itself, not built from the cut source edge: the two
      // differ by a pixel for a bar that starts left of the surface.
      part.x = cut(W - W * val / 255.0);
      dx += W - W * val / 255.0;
    } else if (a.direction == "down") {
      part.h = cut(H * val / 255.0);
    } else {  // "up"
      part.y = cut(H - H * val / 255.0);
      dy += H - H * val / 255.0;
    }
    // The source rectangle is clipped to the image; SDL does not clip a negative size.
    if (part.w <= 0 || part.h <= 0 || part.x >= a.width || part.y >= a.height) continue;
    if (part.x < 0 || part.y < 0) continue;
    blit(a.img.get(), surface, dx, dy, &part);
  }

  for (const auto& b : buttons) {
    if (!_is_button_valid_for_type(b.name) || !b.enabled(bg_name)) continue;
    if (b.value == '1') blit(b.img.get(), surface, b.x, b.y);
  }

  for (const auto& r : rangebuttons) {
    if (!_is_rangebutton_valid_for_type(r.name) || !r.enabled(bg_name)) continue;
    if (r.pressed()) blit(r.img.get(), surface, r.x, r.y);
  }

  auto dead_zone = [&](const std::string& axis, int v, const char* n64_axis, const char* gc_axis,
                       const char* gc_c_axis) {
    const auto inside = [v](int radius) { return std::abs(static_cast<long long>(v)) <= radius; };
    if (type == "n64" && o.n64_dz_en && axis == n64_axis && inside(o.n64_dz)) return 0;
    if (type == "gamecube" && o.gc_dz_en && axis == gc_axis && inside(o.gc_dz)) return 0;
    if (type == "gamecube" && o.gc_c_dz_en && axis == gc_c_axis && inside(o.gc_c_dz)) return 0;
    return v;
  };
  for (const auto& s : sticks) {
    if (!_is_stick_valid_for_type(s.xname, s.yname) || !s.enabled(bg_name)) continue;
    const int xv = dead_zone(s.xname, s.xvalue, "stick_x", "lstick_x", "cstick_x");
    const int yv = dead_zone(s.yname, s.yvalue, "stick_y", "lstick_y", "cstick_y");
    double ox = static_cast<double>(xv) * s.xrange / 128.0;
    double oy = static_cast<double>(yv) * s.yrange / 128.0;
    if (s.xreverse) ox = -ox;
    if (s.yreverse) oy = -oy;
    blit(s.img.get(), surface, s.x + ox, s.y - oy);
  }

  for (const auto& d : details) {
    if (d.enabled(bg_name)) blit(d.img.get(), surface, d.x, d.y);
  }

  if (o.show_counters) {
    for (auto& c : counters) {
      c.updateSurface();
      blit(c.surface.get(), surface, c.x, c.y);
    }
  }
}

}  // namespace tavrel
