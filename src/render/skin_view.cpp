// The skin view: the skin rendered at its background's own size (kept until the picture
// or its settings change), scaled with filtering to fit the window (kept until the
// window size changes), anchored at the top left; and the skin information box.

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/settings.h"
#include "render/overlays.h"
#include "render/render_debug.h"
#include "render/render_thread.h"
#include "render/text.h"

namespace tavrel {

namespace {

// A stored under-colour counts only as a list of exactly three numbers.
std::optional<Rgb> under_color_of(const SettingsValue& entry) {
  if (!entry.is_array() || entry.size() != 3) return std::nullopt;
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const SettingsValue& v = entry[i];
    double d = 0;
    if (v.is_number_integer() || v.is_number_unsigned()) {
      d = static_cast<double>(v.get<std::int64_t>());
    } else if (v.is_number_float()) {
      d = std::trunc(v.get<double>());
    } else if (v.is_boolean()) {
      d = v.get<bool>() ? 1 : 0;
    } else {
      return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    out[i] = static_cast<int>(std::clamp(d, 0.0, 255.0));
  }
  return out;
}

}  // namespace

void RenderThread::_clear_skin_caches() {
  // Whatever made the picture stale changes what the skin view shows.
  _skin_picture_changed = true;
  _skin_fed_pkt.reset();
  // The last picture and its fitted copy stay aside: the next draw compares its new
  // picture with them and scales again only the part that differs.
  if (_skin_surface && _skin_scaled_surface) {
    _skin_prev_surface = std::move(_skin_surface);
    _skin_prev_scaled = std::move(_skin_scaled_surface);
  }
  _skin_surface.reset();
  _skin_scaled_surface.reset();
  _skin_scaled_size.reset();
}

std::optional<Rgb> RenderThread::_skin_under_color() const {
  if (!_skin || !_bg) return std::nullopt;
  SettingsValue colors = _settings.get("skin_bg_colors", SettingsValue::object());
  if (!colors.is_object()) return std::nullopt;
  auto it = colors.find(background_setting_key(*_skin, *_bg));
  if (it == colors.end()) return std::nullopt;
  return under_color_of(*it);
}

std::pair<SkinRenderSig, std::optional<Rgb>> RenderThread::_skin_render_inputs() const {
  const std::optional<Rgb> under = _skin_under_color();
  SkinRenderSig sig;
  sig.show_counters = _settings.get_bool("show_counters");
  sig.n64_dz_en = _settings.get_bool("n64_dz_en");
  sig.n64_dz = static_cast<int>(_settings.get_int("n64_dz"));
  sig.gc_dz_en = _settings.get_bool("gc_dz_en");
  sig.gc_dz = static_cast<int>(_settings.get_int("gc_dz"));
  sig.gc_c_dz_en = _settings.get_bool("gc_c_dz_en");
  sig.gc_c_dz = static_cast<int>(_settings.get_int("gc_c_dz"));
  if (_bg) sig.fill = under.value_or(Rgb{_bg->color.r, _bg->color.g, _bg->color.b});
  return {sig, under};
}

std::vector<SDL_Rect> RenderThread::_draw_skin(bool changes_only) {
  // The picture last drawn, kept aside by a cache clear; let go whatever happens here.
  SurfacePtr prev_surface = std::move(_skin_prev_surface);
  SurfacePtr prev_scaled = std::move(_skin_prev_scaled);
  if (!_skin || !_bg) return {};
  // 1 to 3. Under-colour, fill colour and the render signature.
  const auto [sig, under] = _skin_render_inputs();

  // 4. Render at the background's own size when the picture is stale. When only the
  // state of some elements changed since the last picture (same skin, background and
  // settings), that picture is patched in place: the places where those elements were
  // and are now are drawn again, layer by layer, and nothing else.
  std::vector<SDL_Rect> changed;  // parts of the picture that differ from the last one
  bool patchable = false;
  int prev_w = prev_surface ? prev_surface->w : 0, prev_h = prev_surface ? prev_surface->h : 0;
  if (!_skin_surface || !_skin_render_sig || *_skin_render_sig != sig) {
    if (_bg->width <= 0 || _bg->height <= 0) return {};
    SkinRenderOptions opts;
    opts.bg_under_color = under;
    opts.show_counters = sig.show_counters;
    opts.n64_dz_en = sig.n64_dz_en;
    opts.n64_dz = sig.n64_dz;
    opts.gc_dz_en = sig.gc_dz_en;
    opts.gc_dz = sig.gc_dz;
    opts.gc_c_dz_en = sig.gc_c_dz_en;
    opts.gc_c_dz = sig.gc_c_dz;
    std::vector<SkinDrawItem> items = _skin->draw_list(*_bg, opts);
    const bool in_place = !_skin_surface && prev_surface && prev_w == _bg->width && prev_h == _bg->height &&
                          _skin_render_sig && *_skin_render_sig == sig &&
                          _skin_items_of == std::pair<const void*, const void*>(_skin.get(), _bg);
    SurfacePtr surface;
    if (in_place) {
      changed = skin_draw_changes(_skin_draw_items, items, _bg->width, _bg->height);
      surface = std::move(prev_surface);
      _skin->render_regions(surface.get(), *_bg, opts, changed);
      patchable = prev_scaled && _skin_scaled_surface == nullptr;
    } else {
      // The render paints every pixel, so the surface of an older picture can be reused.
      surface = std::move(_skin_spare_surface);
      if (!surface || surface->w != _bg->width || surface->h != _bg->height)
        surface = make_opaque_surface(_bg->width, _bg->height);
      _skin->render(surface.get(), *_bg, opts);
      if (prev_surface && prev_scaled && _skin_scaled_surface == nullptr) {
        patchable = true;
        changed = changed_rects(prev_surface.get(), surface.get());
      }
    }
    _skin_draw_items = std::move(items);
    _skin_items_of = std::pair<const void*, const void*>(_skin.get(), _bg);
    _skin_surface = std::move(surface);
    _skin_render_sig = sig;
    _skin_scaled_surface.reset();
    _skin_scaled_size.reset();
  }

  // 5. Fit, keeping the aspect ratio, with no upper limit.
  const double scale = std::min(static_cast<double>(_win_w) / _bg->width, static_cast<double>(_win_h) / _bg->height);
  const int w = static_cast<int>(_bg->width * scale);
  const int h = static_cast<int>(_bg->height * scale);
  if (w <= 0 || h <= 0) return {};

  // 6. Scale when the picture or the size changed: only the parts of the last fitted copy
  // that the changed pixels reach, when the last copy has this size.
  const SDL_Rect whole{0, 0, w, h};
  std::vector<SDL_Rect> dirty{whole};  // of the fitted copy
  if (!_skin_scaled_surface || _skin_scaled_size != std::make_pair(w, h)) {
    if (patchable && prev_scaled->w == w && prev_scaled->h == h && prev_w == _skin_surface->w &&
        prev_h == _skin_surface->h) {
      _skin_scaled_surface = std::move(prev_scaled);
      dirty.clear();
      for (const SDL_Rect& c : changed) {
        const auto [x0, x1] = smooth_target_span(c.x, c.x + c.w, _skin_surface->w, w);
        const auto [y0, y1] = smooth_target_span(c.y, c.y + c.h, _skin_surface->h, h);
        const SDL_Rect part{x0, y0, x1 - x0, y1 - y0};
        if (!scale_smooth_region(_skin_surface.get(), _skin_scaled_surface.get(), part)) {
          _skin_scaled_surface = scale_smooth(_skin_surface.get(), w, h);
          dirty = {whole};
          break;
        }
        dirty.push_back(part);
      }
    } else {
      _skin_scaled_surface = scale_smooth(_skin_surface.get(), w, h);
    }
    if (_skin_scaled_surface) SDL_SetSurfaceBlendMode(_skin_scaled_surface.get(), SDL_BLENDMODE_NONE);
    _skin_scaled_size = std::make_pair(w, h);
  } else if (changes_only) {
    dirty.clear();
  }
  // The picture before this one is not needed any more.
  if (prev_surface && prev_surface != _skin_surface) _skin_spare_surface = std::move(prev_surface);

  // 7. Top-left anchored: the whole picture, or what changed of it.
  if (!_skin_scaled_surface) return {};
  if (!changes_only) {
    blit_at(_skin_scaled_surface.get(), _display, 0, 0);
    return {whole};
  }
  for (const SDL_Rect& part : dirty) {
    SDL_Rect from = part, to = part;
    SDL_BlitSurface(_skin_scaled_surface.get(), &from, _display, &to);
  }
  return dirty;
}

bool RenderThread::_draw_skin_or_drop(bool changes_only, std::vector<SDL_Rect>* parts) {
  std::optional<SkinImageFault> fault;
  try {
    // The skin's files may have changed since loading: without its background it cannot
    // be shown (an element that cannot be read is only left out).
    if (_skin && _bg) fault = _skin->prepare_images(*_bg);
    if (!fault) {
      std::vector<SDL_Rect> drawn = _draw_skin(changes_only);
      if (parts) *parts = std::move(drawn);
      return true;
    }
  } catch (const std::exception& e) {
    fault = SkinImageFault{e.what(), e.what()};
  }
  _drop_skin_on_show(*fault);
  return false;
}

void RenderThread::_drop_skin_on_show(const SkinImageFault& fault) {
  const std::shared_ptr<Skin> dropped = _skin;
  if (!dropped) return;
  // Out of the render thread's catalogue, so that it is not chosen again until the next
  // catalogue refresh; the skin picker offers only what the catalogue holds.
  std::erase(_all_skins, dropped);
  // The toast fits the narrowest GUI layer; the debug line has the whole story.
  const int max_w = GUI_MIN_W - 2 * TOAST_MARGIN;
  _show_toast(dropped_skin_toast(font_text_width(_toast_font), dropped->name, fault.summary, max_w),
              Rgb{235, 120, 120}, 4'000'000'000LL);
  render_module::_dbg("[Render] skin dropped:", dropped->rel_dir, fault.detail);
  _clear_skin_selection();
  // Another skin of the same type, when there is one, takes its place.
  _auto_select_skin(dropped->type);
}

void RenderThread::_draw_skin_info_overlay() {
  if (!_skin || !_bg) return;
  const std::string dash = "\u2014";
  auto value = [&](const std::string& v) { return v.empty() ? dash : v; };
  const std::array<std::pair<std::string, std::string>, 3> lines{{
      {"Skin name:", value(_skin->name)},
      {"Background:", value(_bg->name)},
      {"Author:", value(_skin->author)},
  }};
  const int lh = font_line_skip(_mb_font) + 1;
  constexpr int pad = 6;
  int max_w = 0;
  for (const auto& [label, val] : lines) max_w = std::max(max_w, text_size(_mb_font, label + " " + val).first);

  const int box_w = max_w + 2 * pad;
  const int box_h = lh * 3 + 2 * pad;
  const int box_y = _gui_h - box_h - 12;
  SurfacePtr box = make_alpha_surface(box_w, box_h);
  fill_surface(box.get(), Rgba{8, 10, 16, 148});
  draw_rounded_rect(box.get(), SDL_Rect{0, 0, box_w, box_h}, Rgba{70, 84, 108, 90}, 4, 1);
  blit_at(box.get(), _gui_target, 8, box_y);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row_y = box_y + pad + static_cast<int>(i) * lh;
    const auto& [label, val] = lines[i];
    if (SurfacePtr l = render_text(_mb_font, label, Rgb{150, 160, 178})) blit_at(l.get(), _gui_target, 8 + pad, row_y);
    const int value_x = 8 + pad + text_size(_mb_font, label + " ").first;
    if (SurfacePtr v = render_text(_mb_font, val, Rgb{218, 224, 235})) blit_at(v.get(), _gui_target, value_x, row_y);
  }
}

}  // namespace tavrel
