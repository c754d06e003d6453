// The window's own interface: the dialog host, the menu bar, panels and input routing
// (MenuBarUi), and the dialog openers. Until the dialogs land, the openers record the
// dialog's state and show an empty panel with its title.

#include "ui/window_ui.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/program_dir.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialogs/port_error_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"

namespace tavrel {

namespace {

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

// Until the dialogs land, an opened dialog shows as an empty panel with its title.
LegacyModal::DrawFn standin_draw(RenderThread& rt, std::string title) {
  return [&rt, title](ModalState& m) {
    ModalFrame f = begin_modal_frame(rt, m, 420, 420, 220, 220, title);
    end_modal_frame(rt, m, f);
  };
}

}  // namespace

WindowUi::WindowUi(RenderThread& rt) : rt_(rt) {
  DialogServices d;
  d.open_menu_combo_modal = [this] { _open_menu_combo_modal(); };
  d.open_fw_check_modal = [this] { _open_fw_check_modal(); };
  d.open_skin_modal = [this] { _open_skin_modal(); };
  d.open_skin_dirs_modal = [this] { _open_skin_dirs_modal(); };
  d.open_setting_modal = [this](const std::string& preset) { _open_setting_modal(preset); };
  d.open_about_modal = [this] { _open_about_modal(); };
  d.open_quick_start_guide = [this] { _open_quick_start_guide(); };
  d.dismiss_startup_help = [this] { _dismiss_startup_help(rt_); };
  d.modal_click = [this](LegacyModal& m, int x, int y, int b) { return modal_handle_click(rt_, m, x, y, b); };
  d.modal_scroll = [this](LegacyModal& m, const SDL_Event& ev, int x, int y) {
    return modal_handle_scroll(rt_, m, ev, x, y);
  };
  menu_bar_ = std::make_unique<MenuBarUi>(rt_, std::move(d));
}

void WindowUi::handle_events() { menu_bar_->_handle_events(); }

bool WindowUi::mb_should_show() { return menu_bar_->_mb_should_show(); }

void WindowUi::draw_menubar() { menu_bar_->_draw_menubar(); }

bool WindowUi::animating() { return menu_bar_->animating(); }

std::optional<std::int64_t> WindowUi::next_deadline_ns() { return menu_bar_->next_deadline_ns(); }

void WindowUi::_open_about_modal() { rt_._modal = _make_modal("about", Json::object(), standin_draw(rt_, "About")); }

void WindowUi::_open_fw_check_modal() {
  auto [name, version] =
      rt_._shared.with_lock([](SharedState& s) { return std::make_pair(s.device_name, s.device_version); });
  auto m = _make_modal("fw_check", Json::object(), standin_draw(rt_, "Firmware Update"));
  (*m)["state"] = "idle";
  (*m)["device_name"] = trim(name);
  (*m)["device_version"] = trim(version);
  rt_._modal = m;
}

// The dialogs of ui/dialogs/ are free functions of the render thread; the members keep
// the names the menu bar calls.
void WindowUi::_open_skin_modal(const std::optional<std::string>& ctrl_type) {
  tavrel::_open_skin_modal(rt_, ctrl_type);
}

void WindowUi::_open_setting_modal(const std::string& preset) { tavrel::_open_setting_modal(rt_, preset); }

void WindowUi::_open_skin_dirs_modal() { tavrel::_open_skin_dirs_modal(rt_); }

void WindowUi::_open_menu_combo_modal() { tavrel::_open_menu_combo_modal(rt_); }

void WindowUi::_open_quick_start_guide() {
  rt_._settings.set("show_startup_help", true);
  open_startup_help_modal();
}

void WindowUi::draw_modal() { _draw_modal(rt_); }

void WindowUi::open_port_error_modal(const std::string& port, const std::string& error) {
  _open_port_error_modal(rt_, port, error);
}

bool WindowUi::needs_first_run_skins_wizard() {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(app_base_dir()) / "skins", ec)) return false;
  for (const std::string& d : rt_._settings.get_text_list("skins_dirs"))
    if (!trim(d).empty()) return false;
  return true;
}

void WindowUi::open_first_run_skins_modal() {
  auto m = _make_modal("first_run_skins", Json::object(), standin_draw(rt_, "Welcome"), {}, {}, false);
  (*m)["download_state"] = nullptr;
  (*m)["download_progress"] = 0.0;
  (*m)["download_error"] = "";
  m->state->cancel_event = std::make_shared<Event>();
  rt_._modal = m;
}

void WindowUi::open_startup_help_modal() {
  auto m = _make_modal("startup_help", Json::object(), standin_draw(rt_, "Quick Start Guide"), {}, {}, false);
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
  auto m = _make_modal("update_available", Json::object(), standin_draw(rt_, "Update Available"), {}, {}, false);
  for (const char* k : {"version", "url", "download_url"}) (*m)[k] = json_text(info, k);
  (*m)["changelog"] = info.contains("changelog") ? info["changelog"] : Json::array();
  (*m)["current_version"] = rt_._version;
  (*m)["disable_checked"] = rt_._settings.get_bool("disable_update_check");
  (*m)["cl_scroll"] = 0;
  rt_._modal = m;
}

void WindowUi::open_fw_update_modal(const Json& info) {
  std::string dev_version = rt_._shared.with_lock([](SharedState& s) { return s.device_version; });
  auto m = _make_modal("fw_update_available", Json::object(), standin_draw(rt_, "Firmware Update"), {}, {}, false);
  for (const char* k : {"device", "version", "url", "page_url"}) (*m)[k] = json_text(info, k);
  (*m)["changelog"] = info.contains("changelog") ? info["changelog"] : Json::array();
  (*m)["disable_checked"] = rt_._settings.get_bool("disable_fw_update_check");
  (*m)["cl_scroll"] = 0;
  (*m)["forced"] = trim(dev_version) == "V1.10.0";
  rt_._modal = m;
}

}  // namespace tavrel
