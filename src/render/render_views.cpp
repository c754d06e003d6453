// The two device views: the mirror of the adapter's screen and the text terminal of
// legacy streaming mode. Both draw in window pixels on the window surface.

#include "app/settings.h"
#include "platform/program_dir.h"
#include "render/render_thread.h"
#include "render/ssd_mirror.h"
#include "render/text.h"

namespace tavrel {

void RenderThread::_build_ssd_surf(const Bytes& raw_pixels) {
  auto [sw, sh] = _shared.with_lock([](SharedState& s) { return std::make_pair(s.screen_w, s.screen_h); });
  auto [w, h] = ssd_geometry(sw, sh);
  // The same frame on the same screen gives the same image: keep the one we have.
  if (_ssd_surf && _ssd_last_w == w && _ssd_last_h == h && _ssd_last_raw == raw_pixels) return;
  if (SurfacePtr img = build_ssd_image(raw_pixels, w, h)) {
    // The picture on the window stays aside until the next draw, to be compared with.
    if (!_ssd_prev_surf) _ssd_prev_surf = std::move(_ssd_surf);
    _ssd_surf = std::move(img);
    _ssd_picture_changed = true;
    _ssd_last_raw = raw_pixels;
    _ssd_last_w = w;
    _ssd_last_h = h;
  }
}

std::vector<SDL_Rect> RenderThread::_draw_ssd1306(bool changes_only) {
  SurfacePtr prev = std::move(_ssd_prev_surf);
  const SDL_Rect window{0, 0, _win_w, _win_h};
  if (!_ssd_surf) {
    fill_surface(_display, Rgba{0, 0, 0, 255});
    return {window};
  }
  std::optional<SDL_Rect> r = ssd_fit_rect(_win_w, _win_h, _ssd_surf->w, _ssd_surf->h);
  if (changes_only && r && prev && _ssd_render_rect.x == r->x && _ssd_render_rect.y == r->y &&
      _ssd_render_rect.w == r->w && _ssd_render_rect.h == r->h) {
    // The frame band and the rest of the picture are on the window already.
    std::vector<SDL_Rect> drawn;
    for (const SDL_Rect& c : changed_rects(prev.get(), _ssd_surf.get(), 8)) {
      const auto [x0, x1] = nearest_target_span(c.x, c.x + c.w, _ssd_surf->w, r->w);
      const auto [y0, y1] = nearest_target_span(c.y, c.y + c.h, _ssd_surf->h, r->h);
      const SDL_Rect part{x0, y0, x1 - x0, y1 - y0};
      if (part.w <= 0 || part.h <= 0) continue;
      draw_nearest(_ssd_surf.get(), r->w, r->h, part, _display, r->x, r->y);
      drawn.push_back(SDL_Rect{r->x + part.x, r->y + part.y, part.w, part.h});
    }
    return drawn;
  }
  fill_surface(_display, Rgba{0, 0, 0, 255});
  // A window too small for the frame band shows the black fill alone.
  if (!r) {
    _ssd_render_rect = SDL_Rect{0, 0, 0, 0};
    return {window};
  }
  const SDL_Rect frame{r->x - _SSD_BORDER, r->y - _SSD_BORDER, r->w + 2 * _SSD_BORDER, r->h + 2 * _SSD_BORDER};
  draw_rounded_rect(_display, frame, rgba(_SSD_BORDER_COL), _SSD_BORDER, _SSD_BORDER);
  draw_nearest(_ssd_surf.get(), r->w, r->h, SDL_Rect{0, 0, r->w, r->h}, _display, r->x, r->y);
  _ssd_render_rect = *r;
  return {window};
}

void RenderThread::_draw_ascii_terminal() {
  fill_surface(_display, Rgba{0, 0, 0, 255});
  int size = static_cast<int>(std::clamp<std::int64_t>(_settings.get_int("adapter_menu_font_size", 16), 0, 400));
  // A size that is no positive number falls back to the default.
  if (size <= 0) size = 16;
  if (!_term_font || size != _term_font_size) {
    _term_glyphs.clear();
    // Every cell is as wide as "M": only a face whose characters all share that width fills
    // the cells without gaps, so the terminal has a monospaced font of its own. A folder
    // without it still shows the text, spaced out, in the dialogs' font.
    _term_font = open_font(resource_path(TERMINAL_FONT_FILE), size);
    if (!_term_font) _term_font = open_font(resource_path("font.ttf"), size);
    _term_font_size = size;
  }
  if (!_term_font) return;
  renderTerminal(_display, *_terminal, _term_font.get(), 2, 2, std::nullopt, &_term_glyphs);
}

}  // namespace tavrel
