// The window's own interface. Until the dialogs, the menu bar and the input routing land,
// the openers record the dialog's state (nothing draws it yet), the menu bar only follows
// its visibility rule, and the event pump handles what the core needs plus Esc on a dialog.

#include "ui/window_ui.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/program_dir.h"

namespace tavrel {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

std::string json_text(const Json& info, const char* key) {
  auto it = info.find(key);
  return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr double MB_SHOW_SEC = 3.0;
constexpr int MB_HOVER_Y = 30;

}  // namespace

void WindowUi::handle_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_MOUSEMOTION) rt_._main_mouse_pos = {ev.motion.x, ev.motion.y};
    if (rt_._core_window_event(ev)) continue;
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

std::optional<std::int64_t> WindowUi::next_deadline_ns() {
  const double shown_ms = static_cast<double>(SDL_GetTicks() - rt_._mb_launch_ms);
  const double left_ms = MB_SHOW_SEC * 1000.0 - shown_ms;
  if (left_ms <= 0) return std::nullopt;
  return rt_._now_ns() + static_cast<std::int64_t>(left_ms * 1e6) + 1'000'000;
}

void WindowUi::draw_menubar() {}

void WindowUi::draw_modal() {}

void WindowUi::open_port_error_modal(const std::string& port, const std::string& error) {
  auto m = std::make_shared<LegacyModal>("port_error");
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

bool WindowUi::needs_first_run_skins_wizard() {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(app_base_dir()) / "skins", ec)) return false;
  for (const std::string& d : rt_._settings.get_text_list("skins_dirs"))
    if (!trim(d).empty()) return false;
  return true;
}

void WindowUi::open_first_run_skins_modal() {
  auto m = std::make_shared<LegacyModal>("first_run_skins");
  (*m)["download_state"] = nullptr;
  (*m)["download_progress"] = 0.0;
  (*m)["download_error"] = "";
  rt_._modal = m;
}

void WindowUi::open_startup_help_modal() {
  auto m = std::make_shared<LegacyModal>("startup_help");
  (*m)["idx"] = 0;
  (*m)["prev_mb_open_idx"] = rt_._mb_open_idx ? Json(*rt_._mb_open_idx) : Json(nullptr);
  rt_._modal = m;
}

bool WindowUi::is_skipped_app_update(const Json& info) {
  std::string v = json_text(info, "version");
  return !v.empty() && v == rt_._settings.get_text("skip_app_update_version");
}

bool WindowUi::is_skipped_fw_update(const Json& info) {
  std::string dev_version = rt_._shared.with_lock([](SharedState& s) { return s.device_version; });
  if (trim(dev_version) == "V1.10.0") return false;
  std::string v = json_text(info, "version");
  if (v.empty()) return false;
  SettingsValue skips = rt_._settings.get("skip_fw_update_versions", SettingsValue::object());
  std::string dev = json_text(info, "device");
  if (!skips.is_object()) return false;
  auto it = skips.find(dev);
  return it != skips.end() && it->is_string() && it->get<std::string>() == v;
}

void WindowUi::open_update_modal(const Json& info) {
  auto m = std::make_shared<LegacyModal>("update_available");
  for (const char* k : {"version", "url", "download_url"}) (*m)[k] = json_text(info, k);
  (*m)["changelog"] = info.contains("changelog") ? info["changelog"] : Json::array();
  (*m)["current_version"] = rt_._version;
  (*m)["disable_checked"] = rt_._settings.get_bool("disable_update_check");
  (*m)["cl_scroll"] = 0;
  rt_._modal = m;
}

void WindowUi::open_fw_update_modal(const Json& info) {
  std::string dev_version = rt_._shared.with_lock([](SharedState& s) { return s.device_version; });
  auto m = std::make_shared<LegacyModal>("fw_update_available");
  for (const char* k : {"device", "version", "url", "page_url"}) (*m)[k] = json_text(info, k);
  (*m)["changelog"] = info.contains("changelog") ? info["changelog"] : Json::array();
  (*m)["disable_checked"] = rt_._settings.get_bool("disable_fw_update_check");
  (*m)["cl_scroll"] = 0;
  (*m)["forced"] = trim(dev_version) == "V1.10.0";
  rt_._modal = m;
}

}  // namespace tavrel
