#pragma once
// Stand-ins for the render side's dialog framework, menu bar, input handling and
// dialogs, until those land: the dialog record and the font scaler the core needs, the
// dialog openers (they open a dialog record that nothing draws yet), the menu-bar rule,
// and an event pump that handles only what the core itself needs: closing the window,
// resizing it, the pointer position and Esc on an open dialog.
//
// Everything is inline in this header: the render library calls these and links
// without the ui library. The members of RenderThread defined here are declared
// inline in render/render_thread.h; a translation unit that calls one includes this.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/program_dir.h"
#include "render/render_thread.h"
#include "render/text.h"

namespace tavrel {

// One open dialog: its type word and its state map.
class LegacyModal {
 public:
  explicit LegacyModal(const std::string& type) { state["type"] = type; }
  Json get(const std::string& key, const Json& def = nullptr) const {
    auto it = state.find(key);
    return it == state.end() ? def : *it;
  }
  Json& operator[](const std::string& key) { return state[key]; }

  Json state = Json::object();
};

// The five shared fonts of the GUI layer, each opened once per size and kept.
class ModalFontScaler {
 public:
  explicit ModalFontScaler(std::string path) : path_(std::move(path)) {}

  // Sets the owner's fonts at their base sizes; throws when the font file cannot be loaded.
  void reset(RenderThread& owner) {
    owner._mb_font = font(13, false);
    owner._toast_font = font(15, false);
    owner._prog_font = font(16, false);
    owner._prog_warn = font(15, true);
    owner._dlg_title_font = font(17, true);
  }

 private:
  TTF_Font* font(int px, bool bold) {
    auto key = std::make_pair(px, bold);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second.get();
    FontPtr f = open_font(path_, px, bold);
    if (!f) throw std::runtime_error("cannot load the font " + path_);
    return cache_.emplace(key, std::move(f)).first->second.get();
  }

  std::string path_;
  std::map<std::pair<int, bool>, FontPtr> cache_;
};

namespace ui_standin {

inline std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

inline std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

inline std::string json_text(const Json& info, const char* key) {
  auto it = info.find(key);
  return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline constexpr double MB_SHOW_SEC = 3.0;
inline constexpr int MB_HOVER_Y = 30;

}  // namespace ui_standin

inline std::string RenderThread::_modal_type() const {
  if (!_modal) return "";
  Json t = _modal->get("type", "");
  return t.is_string() ? t.get<std::string>() : std::string();
}

inline void RenderThread::_draw_modal() {}

inline bool RenderThread::_mb_should_show() {
  if (_modal) return false;
  if (_mb_open_idx || _port_dd_open || _dev_info_open) return true;
  if (!_window || SDL_GetMouseFocus() != _window.get()) return false;
  bool port_open = _shared.with_lock([](SharedState& s) { return s.port_open; });
  if (!port_open) return true;
  if ((SDL_GetTicks() - _mb_launch_ms) / 1000.0 < ui_standin::MB_SHOW_SEC) return true;
  return _main_mouse_pos.second < ui_standin::MB_HOVER_Y;
}

inline void RenderThread::_draw_menubar() {}

inline void RenderThread::_open_port_error_modal(const std::string& port, const std::string& error) {
  auto m = std::make_shared<LegacyModal>("port_error");
  (*m)["port"] = port;
  (*m)["error"] = error;
  Json hints = Json::array();
  std::string l = ui_standin::lower(error);
  for (const char* kw : {"permission", "access denied", "access is denied", "errno 13"}) {
    if (l.find(kw) != std::string::npos) {
      hints.push_back("Add your user to the dialout group, then log in again.");
      break;
    }
  }
  (*m)["hint_lines"] = hints;
  _modal = m;
}

inline bool RenderThread::_needs_first_run_skins_wizard() {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(app_base_dir()) / "skins", ec)) return false;
  for (const std::string& d : _settings.get_text_list("skins_dirs"))
    if (!ui_standin::trim(d).empty()) return false;
  return true;
}

inline void RenderThread::_open_first_run_skins_modal() {
  auto m = std::make_shared<LegacyModal>("first_run_skins");
  (*m)["download_state"] = nullptr;
  (*m)["download_progress"] = 0.0;
  (*m)["download_error"] = "";
  _modal = m;
}

inline void RenderThread::_open_startup_help_modal() {
  auto m = std::make_shared<LegacyModal>("startup_help");
  (*m)["idx"] = 0;
  (*m)["prev_mb_open_idx"] = _mb_open_idx ? Json(*_mb_open_idx) : Json(nullptr);
  _modal = m;
}

inline bool RenderThread::_is_skipped_app_update(const Json& info) {
  std::string v = ui_standin::json_text(info, "version");
  return !v.empty() && v == _settings.get_text("skip_app_update_version");
}

inline bool RenderThread::_is_skipped_fw_update(const Json& info) {
  std::string dev_version = _shared.with_lock([](SharedState& s) { return s.device_version; });
  if (ui_standin::trim(dev_version) == "V1.10.0") return false;
  std::string v = ui_standin::json_text(info, "version");
  if (v.empty()) return false;
  SettingsValue skips = _settings.get("skip_fw_update_versions", SettingsValue::object());
  std::string dev = ui_standin::json_text(info, "device");
  if (!skips.is_object()) return false;
  auto it = skips.find(dev);
  return it != skips.end() && it->is_string() && it->get<std::string>() == v;
}

inline void RenderThread::_open_update_modal(const Json& info) {
  auto m = std::make_shared<LegacyModal>("update_available");
  for (const char* k : {"version", "url", "download_url"}) (*m)[k] = ui_standin::json_text(info, k);
  (*m)["changelog"] = info.contains("changelog") ? info["changelog"] : Json::array();
  (*m)["current_version"] = _version;
  (*m)["disable_checked"] = _settings.get_bool("disable_update_check");
  (*m)["cl_scroll"] = 0;
  _modal = m;
}

inline void RenderThread::_open_fw_update_modal(const Json& info) {
  std::string dev_version = _shared.with_lock([](SharedState& s) { return s.device_version; });
  auto m = std::make_shared<LegacyModal>("fw_update_available");
  for (const char* k : {"device", "version", "url", "page_url"}) (*m)[k] = ui_standin::json_text(info, k);
  (*m)["changelog"] = info.contains("changelog") ? info["changelog"] : Json::array();
  (*m)["disable_checked"] = _settings.get_bool("disable_fw_update_check");
  (*m)["cl_scroll"] = 0;
  (*m)["forced"] = ui_standin::trim(dev_version) == "V1.10.0";
  _modal = m;
}

inline void RenderThread::_handle_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        _request_close();
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
          _request_close();
        } else if (ev.window.event == SDL_WINDOWEVENT_RESIZED) {
          _on_window_resized(ev.window.data1, ev.window.data2);
        }
        break;
      case SDL_MOUSEMOTION:
        _main_mouse_pos = {ev.motion.x, ev.motion.y};
        break;
      case SDL_KEYDOWN:
        if (ev.key.keysym.sym == SDLK_ESCAPE && _modal) {
          Json forced = _modal->get("forced", false);
          if (!(forced.is_boolean() && forced.get<bool>())) _modal.reset();
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace tavrel
