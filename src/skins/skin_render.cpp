// Drawing a skin: fill, background, then analog bars, buttons, range buttons, sticks,
// details and counters, each kind over the ones before it.

#include <algorithm>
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

// Blits, or records what it would blit.
struct Painter {
  SDL_Surface* dst = nullptr;
  std::vector<SkinDrawItem>* items = nullptr;

  void blit(std::uint32_t element, SDL_Surface* src, double x, double y, const SDL_Rect* part = nullptr,
            std::int64_t value = 0) const {
    if (src == nullptr) return;
    SDL_Rect at{cut(x), cut(y), 0, 0};
    SDL_Rect srect = part != nullptr ? *part : SDL_Rect{0, 0, src->w, src->h};
    if (items != nullptr) {
      items->push_back(SkinDrawItem{element, SDL_Rect{at.x, at.y, srect.w, srect.h}, srect, value});
      return;
    }
    SDL_BlitSurface(src, part != nullptr ? &srect : nullptr, dst, &at);
  }
};

std::uint32_t element_id(std::uint32_t kind, std::size_t index) {
  return kind << 24 | static_cast<std::uint32_t>(index & 0xFFFFFF);
}

int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

void Skin::render(SDL_Surface* surface, const Background& background, const SkinRenderOptions& o) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  if (surface == nullptr) return;
  _paint(surface, background, o, true, nullptr);
}

void Skin::render_regions(SDL_Surface* surface, const Background& background, const SkinRenderOptions& o,
                          const std::vector<SDL_Rect>& regions) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  if (surface == nullptr) return;
  SDL_Rect saved;
  SDL_GetClipRect(surface, &saved);
  for (const SDL_Rect& r : regions) {
    // Every pixel of the render depends only on what covers it, so the same layers
    // drawn within the region give the full render's pixels there. Counter labels are
    // kept up to date by the counters themselves.
    if (!SDL_SetClipRect(surface, &r)) continue;
    _paint(surface, background, o, false, nullptr);
  }
  SDL_SetClipRect(surface, &saved);
}

std::vector<SkinDrawItem> Skin::draw_list(const Background& background, const SkinRenderOptions& o) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  std::vector<SkinDrawItem> items;
  _paint(nullptr, background, o, false, &items);
  return items;
}

void Skin::_paint(SDL_Surface* surface, const Background& background, const SkinRenderOptions& o, bool update_counters,
                  std::vector<SkinDrawItem>* items) {
  // Without its background nothing of the skin is drawn but the fill.
  const bool prepared = !prepare_images(background);
  const std::string& bg_name = background.name;
  const Painter paint{surface, items};

  if (items == nullptr) {
    const Rgb fill = o.bg_under_color ? *o.bg_under_color : Rgb{background.color.r, background.color.g, background.color.b};
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGBA(surface->format, static_cast<Uint8>(clamp_byte(fill[0])),
                             static_cast<Uint8>(clamp_byte(fill[1])), static_cast<Uint8>(clamp_byte(fill[2])), 255));
    paint.blit(0, background.img.get(), 0, 0);
  }
  if (!prepared) return;

  std::size_t index = 0;
  for (const auto& a : analogs) {
    const std::uint32_t id = element_id(1, index++);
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
    paint.blit(id, a.img.get(), dx, dy, &part);
  }

  for (const auto& b : buttons) {
    const std::uint32_t id = element_id(2, index++);
    if (!_is_button_valid_for_type(b.name) || !b.enabled(bg_name)) continue;
    if (b.value == '1') paint.blit(id, b.img.get(), b.x, b.y);
  }

  for (const auto& r : rangebuttons) {
    const std::uint32_t id = element_id(3, index++);
    if (!_is_rangebutton_valid_for_type(r.name) || !r.enabled(bg_name)) continue;
    if (r.pressed()) paint.blit(id, r.img.get(), r.x, r.y);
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
    const std::uint32_t id = element_id(4, index++);
    if (!_is_stick_valid_for_type(s.xname, s.yname) || !s.enabled(bg_name)) continue;
    const int xv = dead_zone(s.xname, s.xvalue, "stick_x", "lstick_x", "cstick_x");
    const int yv = dead_zone(s.yname, s.yvalue, "stick_y", "lstick_y", "cstick_y");
    double ox = static_cast<double>(xv) * s.xrange / 128.0;
    double oy = static_cast<double>(yv) * s.yrange / 128.0;
    if (s.xreverse) ox = -ox;
    if (s.yreverse) oy = -oy;
    paint.blit(id, s.img.get(), s.x + ox, s.y - oy);
  }

  for (const auto& d : details) {
    const std::uint32_t id = element_id(5, index++);
    if (d.enabled(bg_name)) paint.blit(id, d.img.get(), d.x, d.y);
  }

  if (o.show_counters) {
    for (auto& c : counters) {
      const std::uint32_t id = element_id(6, index++);
      if (update_counters) c.updateSurface();
      paint.blit(id, c.surface.get(), c.x, c.y, nullptr, c.value);
    }
  }
}

// The places of the picture where what the skin draws differs between two draw lists:
// where a changed element was and where it is now, within the w by h picture, with
// overlapping places joined.
std::vector<SDL_Rect> skin_draw_changes(const std::vector<SkinDrawItem>& before,
                                          const std::vector<SkinDrawItem>& after, int w, int h) {
  std::vector<SDL_Rect> rects;
  const SDL_Rect bounds{0, 0, w, h};
  auto add_missing = [&](const std::vector<SkinDrawItem>& from, const std::vector<SkinDrawItem>& in) {
    for (const SkinDrawItem& item : from) {
      if (std::find(in.begin(), in.end(), item) != in.end()) continue;
      SDL_Rect r;
      if (SDL_IntersectRect(&item.dst, &bounds, &r)) rects.push_back(r);
    }
  };
  add_missing(before, after);
  add_missing(after, before);
  // Join overlapping places so that no pixel is drawn or scaled twice.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < rects.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        if (SDL_HasIntersection(&rects[i], &rects[j])) {
          SDL_UnionRect(&rects[i], &rects[j], &rects[i]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
          break;
        }
      }
    }
  }
  return rects;
}


}  // namespace tavrel
