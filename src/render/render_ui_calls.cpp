// The render thread's side of the window's own interface: the window events the core
// handles itself, and the calls that forward to the installed RenderUi.

#include "render/render_thread.h"

namespace tavrel {

// Returns true only for the window events the core handles without the interface: quit and a
// window close both ask the thread to close, and a resize hands the new width and height (data1,
// data2) on. Any other window event, and every other event type, returns false and is left for
// whoever else sees it.
bool RenderThread::_core_window_event(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      _request_close();
      return true;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        _request_close();
        return true;
      }
      if (ev.window.event == SDL_WINDOWEVENT_RESIZED) {
        _on_window_resized(ev.window.data1, ev.window.data2);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// With an interface installed, that interface takes every pending event and this returns at once.
// Without one, the core drains the queue itself, remembers the position of the last mouse motion
// and reacts only to quit, close and resize.
void RenderThread::_handle_events() {
  if (_ui) return _ui->handle_events();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_MOUSEMOTION) _main_mouse_pos = {ev.motion.x, ev.motion.y};
    _core_window_event(ev);
  }
}

// Empty when no dialog is open, and also when its "type" field is missing or is not a string.
std::string RenderThread::_modal_type() const {
  if (!_modal) return "";
  Json t = _modal->get("type", "");
  return t.is_string() ? t.get<std::string>() : std::string();
}

void RenderThread::_draw_modal() {
  if (_ui) _ui->draw_modal();
}

// Without an installed interface the menu bar never shows. The same null check makes each query
// below answer false and each opener below do nothing.
bool RenderThread::_mb_should_show() { return _ui && _ui->mb_should_show(); }

void RenderThread::_draw_menubar() {
  if (_ui) _ui->draw_menubar();
}

void RenderThread::_open_port_error_modal(const std::string& port, const std::string& error) {
  if (_ui) _ui->open_port_error_modal(port, error);
}

bool RenderThread::_needs_first_run_skins_wizard() { return _ui && _ui->needs_first_run_skins_wizard(); }

void RenderThread::_open_first_run_skins_modal() {
  if (_ui) _ui->open_first_run_skins_modal();
}

void RenderThread::_open_startup_help_modal() {
  if (_ui) _ui->open_startup_help_modal();
}

bool RenderThread::_is_skipped_app_update(const Json& info) { return _ui && _ui->is_skipped_app_update(info); }

bool RenderThread::_is_skipped_fw_update(const Json& info) { return _ui && _ui->is_skipped_fw_update(info); }

void RenderThread::_open_update_modal(const Json& info) {
  if (_ui) _ui->open_update_modal(info);
}

void RenderThread::_open_fw_update_modal(const Json& info) {
  if (_ui) _ui->open_fw_update_modal(info);
}

}  // namespace tavrel
