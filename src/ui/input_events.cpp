// The event pump: takes every pending window event once per frame, handles the window's
// own events (close requests, the pointer leaving, resizes) and routes input.

#include <algorithm>
#include <utility>

#include "render/overlays.h"
#include "ui/input_routing.h"

namespace tavrel {

InputRouting::InputRouting(UiContext& ui, const DialogServices& dialogs, MenuBar& bar, DeviceBadge& badge,
                           PortSelector& ports)
    : ui_(ui), dialogs_(dialogs), bar_(bar), badge_(badge), ports_(ports) {}

void InputRouting::_post(UiEvent ev) { ui_._ui_q.put(std::move(ev)); }

bool InputRouting::_progress_shown() {
  return ui_._shared.with_lock([](SharedState& s) { return s.progress.has_value(); });
}

void InputRouting::_handle_events() {
  const MenuStructure structure = bar_._mb_menu_structure();
  // While the progress overlay is on show nothing else is drawn, so input reaches nothing
  // the user cannot see: no dialog, bar, badge, selector or mirror ("Disconnect" in the
  // middle of a Controller Pak write would otherwise be one blind click away).
  const bool progress = _progress_shown();
  pending_resize_.reset();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        ui_._request_close();
        if (ui_.quit_event.is_set()) return;  // the rest of the batch is dropped
        continue;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
          ui_._request_close();
          if (ui_.quit_event.is_set()) return;
        } else if (ev.window.event == SDL_WINDOWEVENT_LEAVE) {
          ui_._set_main_mouse_pos(ui_._win_w / 2, ui_._win_h + 2000);
        } else if (ev.window.event == SDL_WINDOWEVENT_RESIZED) {
          // A drag reports many sizes; only the last of the pass is applied and stored.
          pending_resize_ = std::make_pair(ev.window.data1, ev.window.data2);
        }
        continue;
      case SDL_MOUSEMOTION:
        ui_._set_main_mouse_pos(ev.motion.x, ev.motion.y);
        _main_mouse_last_ms = ui_.ticks_ms();
        if (!progress) _handle_mouse_motion(ev, structure);
        continue;
      case SDL_MOUSEBUTTONDOWN:
        ui_._set_main_mouse_pos(ev.button.x, ev.button.y);
        _main_mouse_last_ms = ui_.ticks_ms();
        // SDL reports the wheel through wheel events; 4 and 5 are the side buttons.
        if (ev.button.button == 4 || ev.button.button == 5) continue;
        if (!progress) _handle_click(ev, structure);
        continue;
      case SDL_MOUSEWHEEL:
        if (!progress) _handle_scroll(ev);
        continue;
      case SDL_KEYDOWN:
        if (ev.key.repeat != 0) continue;  // a held key counts once
        if (!progress) _handle_key(ev);
        continue;
      default:
        continue;
    }
  }
  _flush_resize();
}

void InputRouting::_flush_resize() {
  if (!pending_resize_) return;
  const auto [w, h] = *pending_resize_;
  pending_resize_.reset();
  // The program's own size changes (a skin applied, "Reset Size") come back from the
  // window system as a resize to the size already set: that is not the user's choice.
  if (w == ui_._win_w && h == ui_._win_h) return;
  ui_._on_window_resized(w, h);
}

}  // namespace tavrel
