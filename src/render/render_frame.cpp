// One frame: the window layer (background and one view), the GUI layer above it (info
// box, toast, menu bar, dialog), deferred update offers, the cursor, and the present.

#include <cmath>
#include <utility>

#include "app/settings.h"
#include "render/render_math.h"
#include "render/render_thread.h"
#include "render/text.h"

namespace tavrel {

void RenderThread::_draw_frame() {
  // 1. Snapshot.
  auto [ascii_live, snap_prog] = _shared.with_lock(
      [](SharedState& s) { return std::make_pair(s.legacy_ascii_live, s.progress); });

  // 2. Frames per second: every pass of the loop counts, composed or not.
  const std::int64_t now_ns = _now_ns();
  _rate_frames += 1;
  if (now_ns - _rate_last_t_ns >= 1'000'000'000LL) {
    double dt = std::max((now_ns - _rate_last_t_ns) / 1e9, 0.000001);
    _fps_display = static_cast<int>(std::nearbyint(_rate_frames / dt));
    _rate_frames = 0;
    _rate_last_t_ns = now_ns;
  }

  // 3. Fonts.
  _modal_font_scaler->reset(*this);

  // 4. GUI scale. The layer's size follows the window in every frame (input handling maps
  // the pointer by it); its surface is made only for a frame that is composed.
  _gui_scale = _modal ? 1.0 : _compute_gui_scale();
  if (_gui_scale < 1.0) {
    _gui_w = static_cast<int>(std::nearbyint(_win_w / _gui_scale));
    _gui_h = static_cast<int>(std::nearbyint(_win_h / _gui_scale));
  } else {
    _gui_scale = 1.0;
    _gui_w = _win_w;
    _gui_h = _win_h;
  }

  // 10, asked here once per ordinary frame: whether the menu bar shows decides both what
  // is drawn and whether anything is.
  const bool mb_vis = snap_prog ? false : _mb_should_show();
  const FrameWork work = _frame_work(ascii_live, snap_prog.has_value(), mb_vis);
  if (work == FrameWork::none) return;

  // The window surface is renewed by SDL after a size change; take the current one.
  if (_window) _display = SDL_GetWindowSurface(_window.get());
  if (!_display) throw std::runtime_error(std::string("cannot get the window surface: ") + SDL_GetError());
  SDL_Surface* const window_surface = _display;

  if (work == FrameWork::view_only) {
    // 9 and 20 for the part of the view that changed; the window holds the rest.
    std::vector<SDL_Rect> parts;
    if (_ssd_surf)
      parts = _draw_ssd1306(true);
    else if (!_draw_skin_or_drop(true, &parts))
      return;  // the next frame shows what took the dropped skin's place
    if (parts.empty()) return;
    if (_window) SDL_UpdateWindowSurfaceRects(_window.get(), parts.data(), static_cast<int>(parts.size()));
    _last_present_ns = monotonic_ns();
    ++_frames_presented;
    ++_frames_patched;
    if (_trace_file) _trace_present();
    return;
  }

  // 5. GUI layer.
  if (_gui_scale < 1.0) {
    if (!_gui_surf || _gui_surf->w != _gui_w || _gui_surf->h != _gui_h) _gui_surf = make_alpha_surface(_gui_w, _gui_h);
    fill_surface(_gui_surf.get(), Rgba{0, 0, 0, 0});
    _gui_target = _gui_surf.get();
  } else {
    _gui_surf.reset();
    _gui_target = window_surface;
  }

  auto gui_into_window = [&] {
    // 18. The scaled-down GUI layer goes over the window layer, blended by its alpha.
    if (_gui_target != window_surface && _gui_surf) {
      if (SurfacePtr scaled = scale_smooth(_gui_surf.get(), _win_w, _win_h)) {
        SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_BLEND);
        blit_at(scaled.get(), window_surface, 0, 0);
      }
    }
  };
  auto present = [&] {
    // 20. Present.
    if (_window) SDL_UpdateWindowSurface(_window.get());
    _last_present_ns = monotonic_ns();
    ++_frames_presented;
    if (_trace_file) _trace_present();
  };

  // 6. Progress frame: the overlay alone.
  if (snap_prog) {
    _draw_progress(*snap_prog);
    gui_into_window();
    present();
    return;
  }

  // 7. Background.
  fill_surface(window_surface, _bg ? Rgba{_bg->color.r, _bg->color.g, _bg->color.b, 255} : rgba(NO_SKIN_FILL));

  // 8, 9. One view.
  bool drawn_skin = false;
  const bool show_menu = _settings.get_bool("show_adapter_menu");
  if (_ssd_surf) {
    _draw_ssd1306();
  } else if (show_menu && ascii_live) {
    _draw_ascii_terminal();
  } else if (_skin && _bg) {
    // A dropped skin may have changed the window and its surface: compose the next frame.
    if (!_draw_skin_or_drop()) return;
    drawn_skin = true;
  }

  // 11. Menu bar and the skin information box show together.
  if (drawn_skin && mb_vis && _skin && _bg) _draw_skin_info_overlay();

  // 12 to 14.
  _draw_toast();
  if (mb_vis) _draw_menubar();
  if (_modal) _draw_modal();

  // 15, 16. At most one deferred offer opens per frame, the program offer first.
  if (!_modal && _pending_update_info && !_settings.get_bool("disable_update_check", false)) {
    Json offer = std::move(*_pending_update_info);
    _pending_update_info.reset();
    _open_update_modal(offer);
  }
  if (!_modal && _pending_fw_update_info && !_settings.get_bool("disable_fw_update_check", false)) {
    Json offer = std::move(*_pending_fw_update_info);
    _pending_fw_update_info.reset();
    _open_fw_update_modal(offer);
  }

  // 17.
  if (SHOW_RATE_COUNTERS) _draw_rate_counters();

  gui_into_window();

  // 19. Cursor.
  const bool want_hand = _want_hand_cursor;
  if (want_hand != _cursor_is_hand) {
    SDL_Cursor* c = want_hand ? _hand_cursor.get() : _arrow_cursor.get();
    if (c) SDL_SetCursor(c);
    _cursor_is_hand = want_hand;
  }
  _want_hand_cursor = false;

  present();
}

bool RenderThread::_offer_due() const {
  if (_modal) return false;
  return (_pending_update_info && !_settings.get_bool("disable_update_check", false)) ||
         (_pending_fw_update_info && !_settings.get_bool("disable_fw_update_check", false));
}

FrameKey RenderThread::_frame_key(bool ascii_live, bool progress, bool mb_vis) const {
  FrameKey key;
  key.win_w = _win_w;
  key.win_h = _win_h;
  key.gui_w = _gui_w;
  key.gui_h = _gui_h;
  key.gui_scale = _gui_scale;
  key.progress = progress;
  if (progress) return key;  // progress frames are always composed
  key.modal_open = static_cast<bool>(_modal);
  key.mb_vis = mb_vis;
  key.show_menu = _settings.get_bool("show_adapter_menu");
  if (!_status_msg.empty() && _now_ns() < _status_until_ns) {
    key.toast = _status_msg;
    key.toast_color = _status_color;
  }
  if (_ssd_surf) {
    key.mirror = true;  // its picture is tracked where it is built
  } else if (key.show_menu && ascii_live) {
    key.terminal = true;
    key.term_font_size = _settings.get_int("adapter_menu_font_size", 16);
  } else if (_skin && _bg) {
    key.skin_sig = _skin_render_inputs().first;
  }
  if (mb_vis) key.bar = _snap_bar;
  if constexpr (SHOW_RATE_COUNTERS) key.fps = _fps_display;
  return key;
}

RenderThread::FrameWork RenderThread::_frame_work(bool ascii_live, bool progress, bool mb_vis) {
  FrameKey key = _frame_key(ascii_live, progress, mb_vis);
  const bool requested = _redraw_requested.exchange(false, std::memory_order_relaxed);
  const bool skin_changed = std::exchange(_skin_picture_changed, false);
  const bool ssd_changed = std::exchange(_ssd_picture_changed, false);
  // Dialogs and open menus or panels animate or show the clock; the progress overlay
  // darkens what lies under it from frame to frame.
  const bool live = progress || _modal || (mb_vis && _ui && _ui->panel_open());
  const bool changed = !_last_frame_key || *_last_frame_key != key;
  const bool gui_empty = !key.mb_vis && key.toast.empty() && !key.modal_open && !SHOW_RATE_COUNTERS;
  const bool view_changed = key.mirror ? ssd_changed : key.skin_sig.has_value() && skin_changed;
  _last_frame_key = std::move(key);
  _last_frame_live = live;
  if (requested || live || changed || _offer_due()) return FrameWork::full;
  if (!view_changed) return FrameWork::none;
  return gui_empty ? FrameWork::view_only : FrameWork::full;
}

void RenderThread::_trace_present() {
  // "<ctrl_timestamp> <presented ns> <report bytes in hex>": the report the skin shows.
  std::string hex;
  if (_trace_ctrl_pkt) {
    const CtrlBits& bits = *_trace_ctrl_pkt;
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (std::size_t i = 0; i + 8 <= bits.size(); i += 8) {
      unsigned byte = 0;
      for (std::size_t k = 0; k < 8; ++k) byte = (byte << 1) | (bits[i + k] == '1' ? 1u : 0u);
      hex += DIGITS[byte >> 4];
      hex += DIGITS[byte & 15];
    }
  }
  std::fprintf(_trace_file.get(), "%lld %lld %s\n", static_cast<long long>(_last_ctrl_ts),
               static_cast<long long>(_last_present_ns), hex.empty() ? "-" : hex.c_str());
  std::fflush(_trace_file.get());
}

void RenderThread::_draw_rate_counters() {
  const std::string text = "FPS: " + std::to_string(_fps_display);
  SurfacePtr label = render_text(_mb_font, text, Rgb{235, 235, 235});
  if (!label) return;
  SurfacePtr box = make_alpha_surface(label->w + 12, label->h + 12);
  fill_surface(box.get(), Rgba{0, 0, 0, 150});
  const int x = _gui_w - label->w - 20;
  blit_at(box.get(), _gui_target, x, 8);
  blit_at(label.get(), _gui_target, x + 6, 14);
}

}  // namespace tavrel
