// The window's own interface: the menu bar, panels and input routing (MenuBarUi), and the
// dialog openers. Until the dialogs land, the openers record the dialog's state (nothing
// draws it yet) and the open dialog's clicks and wheel turns go to stand-ins.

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

bool contains(const Json& rect, int x, int y) {
  if (!rect.is_array() || rect.size() != 4) return false;
  for (const Json& v : rect)
    if (!v.is_number()) return false;
  const int rx = rect[0].get<int>(), ry = rect[1].get<int>(), rw = rect[2].get<int>(), rh = rect[3].get<int>();
  return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
}

// Stand-ins of the dialog framework's click and wheel handling of the open dialog: an
// outside click closes a dialog that allows it; the dialog's own callbacks decide the rest.
bool modal_click_standin(RenderThread& rt, LegacyModal& m, int mx_g, int my_g, int button) {
  if (!contains(m.get("rect"), mx_g, my_g)) {
    if (m.outside_dismiss && rt._modal.get() == &m) rt._modal.reset();
    return true;
  }
  if (button != 1) return true;
  return m.click ? m.click(m.state, mx_g, my_g) : false;
}

bool modal_scroll_standin(RenderThread&, LegacyModal& m, const SDL_Event& ev, int mx_g, int my_g) {
  return m.wheel ? m.wheel(m.state, ev, mx_g, my_g) : false;
}

std::shared_ptr<LegacyModal> standin_modal(const std::string& type, bool outside_dismiss = true) {
  auto m = std::make_shared<LegacyModal>(type);
  m->outside_dismiss = outside_dismiss;
  return m;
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
  d.dismiss_startup_help = [this] { _dismiss_startup_help(); };
  d.modal_click = [this](LegacyModal& m, int x, int y, int b) { return modal_click_standin(rt_, m, x, y, b); };
  d.modal_scroll = [this](LegacyModal& m, const SDL_Event& ev, int x, int y) {
    return modal_scroll_standin(rt_, m, ev, x, y);
  };
  menu_bar_ = std::make_unique<MenuBarUi>(rt_, std::move(d));
}

void WindowUi::handle_events() { menu_bar_->_handle_events(); }

bool WindowUi::mb_should_show() { return menu_bar_->_mb_should_show(); }

void WindowUi::draw_menubar() { menu_bar_->_draw_menubar(); }

bool WindowUi::animating() { return menu_bar_->animating(); }

std::optional<std::int64_t> WindowUi::next_deadline_ns() { return menu_bar_->next_deadline_ns(); }

void WindowUi::_open_about_modal() { rt_._modal = standin_modal("about"); }

void WindowUi::_open_fw_check_modal() {
  auto [name, version] =
      rt_._shared.with_lock([](SharedState& s) { return std::make_pair(s.device_name, s.device_version); });
  auto m = standin_modal("fw_check");
  (*m)["state"] = "idle";
  (*m)["device_name"] = trim(name);
  (*m)["device_version"] = trim(version);
  rt_._modal = m;
}

void WindowUi::_open_skin_modal(const std::optional<std::string>& ctrl_type) {
  auto m = standin_modal("skin");
  std::string type = ctrl_type.value_or(rt_._skin ? rt_._skin->type : std::string());
  (*m)["ctrl_type"] = type.empty() ? "nes" : type;
  rt_._modal = m;
}

void WindowUi::_open_setting_modal(const std::string& preset) {
  if (preset != "deadzones" && preset != "advanced") return;
  auto m = standin_modal("setting");
  (*m)["preset"] = preset;
  (*m)["title"] = preset == "deadzones" ? "Deadzone Settings" : "Advanced Settings";
  rt_._modal = m;
}

void WindowUi::_open_skin_dirs_modal() {
  auto m = standin_modal("skin_dirs", false);
  (*m)["sel_idx"] = rt_._settings.get_text_list("skins_dirs").empty() ? -1 : 0;
  rt_._modal = m;
}

void WindowUi::_open_menu_combo_modal() {
  std::shared_ptr<const MenuCombo> combo = rt_._shared.with_lock([](SharedState& s) { return s.menu_combo; });
  if (!combo) return;
  Json draft = Json::object();
  for (const auto& [key, buttons] : *combo)
    if (key == "GC" || key == "N64" || key == "WCC") draft[key] = buttons;
  if (draft.empty()) return;
  auto m = standin_modal("menu_combo");
  (*m)["draft"] = draft;
  rt_._modal = m;
}

void WindowUi::_open_quick_start_guide() {
  rt_._settings.set("show_startup_help", true);
  open_startup_help_modal();
}

void WindowUi::_dismiss_startup_help() {
  Json prev = rt_._modal ? rt_._modal->get("prev_mb_open_idx") : Json();
  rt_._modal.reset();
  if (prev.is_number_integer())
    rt_._mb_open_idx = prev.get<int>();
  else
    rt_._mb_open_idx.reset();
  if (rt_._settings.get_bool("show_startup_help", true)) rt_._settings.set("show_startup_help", false);
}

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
  m->outside_dismiss = false;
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
