// The window's own interface. Until the dialogs, the menu bar and the input routing land,
// the openers record the dialog's state (nothing draws it yet), the menu bar only follows
// its visibility rule, and the event pump handles what the core needs plus Esc on a dialog.

#include "ui/window_ui.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/program_dir.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace tavrel {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Until the dialogs land, an opened dialog shows as an empty panel with its title.
LegacyModal::DrawFn standin_draw(RenderThread& rt, std::string title) {
  return [&rt, title](ModalState& m) {
    ModalFrame f = begin_modal_frame(rt, m, 420, 420, 220, 220, title);
    end_modal_frame(rt, m, f);
  };
}

constexpr double MB_SHOW_SEC = 3.0;
constexpr int MB_HOVER_Y = 30;

}  // namespace

WindowUi::WindowUi(RenderThread& rt) : rt_(rt) {
  modal_hooks.start_skins_download = [&rt](ModalState& m) { _start_skins_download(rt, m); };
}

void WindowUi::handle_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_MOUSEMOTION) rt_._main_mouse_pos = {ev.motion.x, ev.motion.y};
    if (rt_._core_window_event(ev)) continue;
    if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button != 4 && ev.button.button != 5 && rt_._modal) {
      auto [gx, gy] = rt_._to_gui_pos(ev.button.x, ev.button.y);
      std::shared_ptr<LegacyModal> m = rt_._modal;
      modal_handle_click(rt_, *m, gx, gy, ev.button.button);
      continue;
    }
    if (ev.type == SDL_MOUSEWHEEL && rt_._modal) {
      auto [gx, gy] = rt_._to_gui_pos(rt_._main_mouse_pos.first, rt_._main_mouse_pos.second);
      std::shared_ptr<LegacyModal> m = rt_._modal;
      modal_handle_scroll(rt_, *m, ev, gx, gy);
      continue;
    }
    if (ev.type == SDL_KEYDOWN && ev.key.repeat == 0 && rt_._modal && rt_._modal_type() == "startup_help") {
      std::shared_ptr<LegacyModal> m = rt_._modal;
      startup_help_key(rt_, *m->state, ev.key.keysym.sym);
      continue;
    }
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE && rt_._modal) {
      Json forced = rt_._modal->get("forced", false);
      if (!(forced.is_boolean() && forced.get<bool>())) rt_._modal.reset();
    }
  }
}

bool WindowUi::mb_should_show() {
  if (rt_._modal) return false;
  if (rt_._mb_open_idx || rt_._port_dd_open || rt_._dev_info_open) return true;
  if (!rt_._window || SDL_GetMouseFocus() != rt_._window.get()) return false;
  bool port_open = rt_._shared.with_lock([](SharedState& s) { return s.port_open; });
  if (!port_open) return true;
  if ((SDL_GetTicks() - rt_._mb_launch_ms) / 1000.0 < MB_SHOW_SEC) return true;
  return rt_._main_mouse_pos.second < MB_HOVER_Y;
}

void WindowUi::draw_menubar() {}

void WindowUi::draw_modal() { _draw_modal(rt_); }

void WindowUi::open_port_error_modal(const std::string& port, const std::string& error) {
  auto m = _make_modal("port_error", Json::object(), standin_draw(rt_, "Port Error"));
  (*m)["port"] = port;
  (*m)["error"] = error;
  Json hints = Json::array();
  std::string l = lower(error);
  for (const char* kw : {"permission", "access denied", "access is denied", "errno 13"}) {
    if (l.find(kw) != std::string::npos) {
      hints.push_back("Add your user to the dialout group, then log in again.");
      break;
    }
  }
  (*m)["hint_lines"] = hints;
  rt_._modal = m;
}

bool WindowUi::needs_first_run_skins_wizard() { return _needs_first_run_skins_wizard(rt_); }

void WindowUi::open_first_run_skins_modal() { _open_first_run_skins_modal(rt_); }

void WindowUi::open_startup_help_modal() { _open_startup_help_modal(rt_); }

bool WindowUi::is_skipped_app_update(const Json& info) { return _is_skipped_app_update(rt_, info); }

bool WindowUi::is_skipped_fw_update(const Json& info) { return _is_skipped_fw_update(rt_, info); }

void WindowUi::open_update_modal(const Json& info) { _open_update_modal(rt_, info); }

void WindowUi::open_fw_update_modal(const Json& info) { _open_fw_update_modal(rt_, info); }

}  // namespace tavrel
