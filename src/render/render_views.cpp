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
    _ssd_surf = std::move(img);
    _request_redraw();
    _ssd_last_raw = raw_pixels;
    _ssd_last_w = w;
    _ssd_last_h = h;
  }
}

void RenderThread::_draw_ssd1306() {
  fill_surface(_display, Rgba{0, 0, 0, 255});
  if (!_ssd_surf) return;
  std::optional<SDL_Rect> r = ssd_fit_rect(_win_w, _win_h, _ssd_surf->w, _ssd_surf->h);
  // A window too small for the frame band shows the black fill alone.
  if (!r) {
    _ssd_render_rect = SDL_Rect{0, 0, 0, 0};
    return;
  }
  const SDL_Rect frame{r->x - _SSD_BORDER, r->y - _SSD_BORDER, r->w + 2 * _SSD_BORDER, r->h + 2 * _SSD_BORDER};
  draw_rounded_rect(_display, frame, rgba(_SSD_BORDER_COL), _SSD_BORDER, _SSD_BORDER);
  if (SurfacePtr scaled = scale_nearest(_ssd_surf.get(), r->w, r->h)) blit_at(scaled.get(), _display, r->x, r->y);
  _ssd_render_rect = *r;
}

void RenderThread::_draw_ascii_terminal() {
  fill_surface(_display, Rgba{0, 0, 0, 255});
  int size = static_cast<int>(std::clamp<std::int64_t>(_settings.get_int("adapter_menu_font_size", 16), 0, 400));
  // A size that is no positive number falls back to the default.
  if (size <= 0) size = 16;
  if (!_term_font || size != _term_font_size) {
    _term_glyphs.clear();
    _term_font = open_font(resource_path("font.ttf"), size);
    _term_font_size = size;
  }
  if (!_term_font) return;
  renderTerminal(_display, *_terminal, _term_font.get(), 2, 2, std::nullopt, &_term_glyphs);
}

}  // namespace tavrel
