// The one place where every dialog widget's action takes effect.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/settings.h"
#include "build_config.h"
#include "platform/open_external.h"
#include "platform/program_dir.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/modal.h"

namespace tavrel {

namespace {

constexpr std::int64_t TOAST_NS = 2'500'000'000LL;

// A value taken as text; nothing and the empty text both give "".
std::string json_text(const Json& v) {
  // Non-string values become their JSON text, so 5 gives "5" and true gives "true".
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

void post(UiContext& ui, const std::string& kind, Json args = Json::array()) {
  // Actions that need work outside the dialog are queued as UI events instead of being done here.
  ui._ui_q.put(UiEvent{kind, std::move(args)});
}

void close_modal(UiContext& ui) { ui._close_modal(); }

void write_setting(UiContext& ui, const std::string& key, const Json& value) {
  ui._settings.set(key, SettingsValue(value));
}

// The row index of the skin folder actions, valid or not.
std::int64_t skin_dir_index(const ModalState& m, const Json& payload) {
  // A null payload falls back to the state's "sel_idx", and -1 stands for no valid row.
  if (payload.is_null()) return json_int(m.get("sel_idx", -1), -1);
  return json_int(payload, -1);
}

// Pairs of opposite directions: adding one removes the other from the combination.
const char* const OPPOSITE_DPAD[][2] = {{"D-left", "D-right"}, {"D-right", "D-left"}, {"D-up", "D-down"},
                                        {"D-down", "D-up"}};

// Changes nothing unless "draft" is an object holding an array under key.
void toggle_combo_button(ModalState& m, const std::string& key, const std::string& btn) {
  if (!m.contains("draft") || !m["draft"].is_object()) return;
  Json& draft = m["draft"];
  auto it = draft.find(key);
  if (it == draft.end() || !it->is_array()) return;
  Json& list = *it;
  auto pos = std::find(list.begin(), list.end(), Json(btn));
  if (pos != list.end()) {
    // A combination never loses its last button.
    if (list.size() > 1) list.erase(pos);
    return;
  }
  for (const auto& pair : OPPOSITE_DPAD) {
    if (btn == pair[0]) {
      auto opp = std::find(list.begin(), list.end(), Json(pair[1]));
      if (opp != list.end()) list.erase(opp);
    }
  }
  // Example: ["A", "D-left"] toggled with "D-right" becomes ["A", "D-right"].
  list.push_back(btn);
}

void save_combo(UiContext& ui, ModalState& m) {
  Json draft = m.get("draft", Json::object());
  if (!draft.is_object()) draft = Json::object();
  // Any key whose list is empty or not an array shows a toast and stops the save; the dialog stays
  // open and nothing is posted.
  for (const auto& [key, list] : draft.items()) {
    if (!list.is_array() || list.empty()) {
      ui._show_toast(key + " must have at least one button selected.", Rgb{220, 80, 80}, TOAST_NS);
      return;
    }
  }
  post(ui, "menu_combo_save", Json::array({draft}));  // a copy taken now
}

void record_fw_skip(UiContext& ui, const ModalState& m) {
  const std::string device = json_text(m.get("device", ""));
  const std::string version = json_text(m.get("version", ""));
  // An empty version records nothing; a non-object skip map is replaced by an empty one before
  // this device's version is written.
  if (version.empty()) return;
  SettingsValue skips = ui._settings.get("skip_fw_update_versions", SettingsValue::object());
  if (!skips.is_object()) skips = SettingsValue::object();
  skips[device] = version;
  ui._settings.set("skip_fw_update_versions", skips);
}

void start_download(UiContext& ui, ModalState& m) {
  // Every attempt gets a fresh cancel event before the hook runs; without a hook no download
  // starts, but the event is still replaced.
  m.cancel_event = std::make_shared<Event>();
  if (auto& hook = ui.modal_hooks.start_skins_download) hook(m);
}

bool open_url_action(UiContext& ui, const Json& payload) {
  std::string url = json_text(payload);
  // An empty payload opens the build's default web page.
  if (url.empty()) url = TAVREL_WEB_PAGE_URL;
  try {
    if (auto& hook = ui.modal_hooks.open_url)
      hook(url);
    else
      open_url_external(url);
  } catch (const std::exception&) {
    // A browser that cannot be started changes nothing for the dialog.
  }
  // Always consumed, even when opening failed.
  return true;
}

// a + b and a - b, held at the ends of the 64-bit range instead of overflowing.
std::int64_t add_saturated(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // __builtin_add_overflow and __builtin_sub_overflow are GCC/Clang builtins that report overflow
  // instead of wrapping, so INT64_MAX + 1 gives INT64_MAX here.
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
std::int64_t sub_saturated(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool setting_action(UiContext& ui, const std::string& name, const Json& payload) {
  if (name == "setting_toggle" || name == "setting_toggle_inv") {
    if (!payload.is_string()) return true;
    const std::string key = payload.get<std::string>();
    const bool cur = ui._settings.get_bool(key);
    // Both names negate the current value; "setting_toggle" stores it as 0 or 1, the other as a
    // JSON boolean.
    Json value = name == "setting_toggle" ? Json(cur ? 0 : 1) : Json(!cur);
    write_setting(ui, key, value);
    post(ui, "settings_changed", Json::array({key, value}));
    return true;
  }
  // setting_inc / setting_dec: (key, step, minimum, maximum)
  if (!payload.is_array() || payload.size() < 4 || !payload[0].is_string()) return true;
  const std::string key = payload[0].get<std::string>();
  // Missing or unreadable step and bounds count as 0.
  const std::int64_t step = json_int(payload[1], 0), lo = json_int(payload[2], 0), hi = json_int(payload[3], 0);
  // A hand-edited file may hold any 64-bit number, INT64_MAX included.
  const std::int64_t cur = ui._settings.get_int(key);
  const std::int64_t next =
      name == "setting_inc" ? std::min(hi, add_saturated(cur, step)) : std::max(lo, sub_saturated(cur, step));
  // Nothing is written or posted when the value stays the same.
  if (next != cur) {
    write_setting(ui, key, Json(next));
    post(ui, "settings_changed", Json::array({key, next}));
  }
  return true;
}

}  // namespace

void _dismiss_startup_help(UiContext& ui) {
  Json prev = nullptr;
  // The earlier menu index is read only when the open dialog is the startup help, before closing
  // discards its state.
  if (ui._modal && ui._modal_type() == "startup_help") prev = ui._modal->get("prev_mb_open_idx");
  ui._close_modal();
  ui.guide_bar.hold_menu(prev.is_number_integer() ? std::optional<int>(prev.get<int>()) : std::nullopt);
  // Written only while the setting is still true, so later dismissals do not write it again.
  if (ui._settings.get_bool("show_startup_help", true)) ui._settings.set("show_startup_help", false);
}

void _reveal_dir_in_files(UiContext& ui, const std::string& dir) {
  try {
    if (auto& hook = ui.modal_hooks.reveal_dir_in_files) {
      hook(dir);
      return;
    }
    std::filesystem::path p(dir);
    // Without a hook, relative paths are taken from the program's base directory and normalised
    // before the file manager is asked.
    if (p.is_relative()) p = std::filesystem::path(app_base_dir()) / p;
    open_folder_external(p.lexically_normal().string());
  } catch (const std::exception&) {
    // A file manager that cannot be started changes nothing for the dialog.
  }
}

// open_url and close_modal work for every dialog type; all other names are handled only by their
// own type's branch, and an unknown type or name returns false.
bool _handle_modal_widget_action(UiContext& ui, ModalState& m, const std::optional<WidgetAction>& action) {
  if (!action) return false;
  const std::string& name = action->name;
  const Json& payload = action->payload;
  const Json type_v = m.get("type", "");
  const std::string type = type_v.is_string() ? type_v.get<std::string>() : "";

  if (name == "open_url") return open_url_action(ui, payload);
  if (name == "close_modal") {
    close_modal(ui);
    return true;
  }

  if (type == "startup_help") {
    const std::int64_t idx = json_int(m.get("idx", 0), 0);
    if (name == "help_prev") {
      if (idx <= 0) return false;
      m["idx"] = idx - 1;
      return true;
    }
    if (name == "help_next") {
      const Json pages = m.get("pages", Json::array());
      const std::int64_t n = pages.is_array() ? static_cast<std::int64_t>(pages.size()) : 0;
      // Example: with 3 pages, idx 0 and 1 advance and idx 2 is refused; with no pages nothing
      // advances.
      if (!(idx < std::max<std::int64_t>(0, n - 1))) return false;
      m["idx"] = idx + 1;
      return true;
    }
    if (name == "help_close") {
      _dismiss_startup_help(ui);
      return true;
    }
    return false;
  }

  if (type == "update_available") {
    // The checkbox value is read before any toggle, so update_ok and update_skip act on the value
    // currently shown.
    const bool disable = json_truthy(m.get("disable_checked", false));
    if (name == "update_toggle_disable") {
      m["disable_checked"] = !disable;
      return true;
    }
    if (name == "update_ok" || name == "update_skip") {
      if (disable) ui._settings.set("disable_update_check", true);
      if (name == "update_skip") {
        const std::string version = json_text(m.get("version", ""));
        if (!version.empty()) ui._settings.set("skip_app_update_version", version);
      }
      ui._drop_pending_update_info();
      close_modal(ui);
      return true;
    }
    return false;
  }

  if (type == "fw_update_available") {
    const bool disable = json_truthy(m.get("disable_checked", false));
    if (name == "fw_update_toggle_disable") {
      m["disable_checked"] = !disable;
      return true;
    }
    if (name == "fw_update_from_file") {
      ui._drop_pending_fw_update_info();
      close_modal(ui);
      post(ui, "fw_dialog");
      return true;
    }
    if (name == "fw_update_yes" || name == "fw_update_no" || name == "fw_update_skip") {
      if (disable) ui._settings.set("disable_fw_update_check", true);
      if (name == "fw_update_skip") record_fw_skip(ui, m);
      // The URL and device are read before the dialog closes, so the posted event carries its own
      // values.
      Json info = {{"url", json_text(m.get("url", ""))}, {"device", json_text(m.get("device", ""))}};
      ui._drop_pending_fw_update_info();
      close_modal(ui);
      // Only "yes" starts a download; "no" and "skip" just close.
      if (name == "fw_update_yes") post(ui, "fw_update_download", Json::array({info}));
      return true;
    }
    return false;
  }

  if (type == "first_run_skins") {
    // The download worker writes these keys too: change them under the state's lock.
    auto guard = m.lock();
    const Json st = m.get("download_state");
    const std::string ds = st.is_string() ? st.get<std::string>() : "";
    if (name == "first_run_cancel") {
      // Cancel only acts during a running download or extraction: it signals the worker and clears
      // the state.
      if (ds != "downloading" && ds != "extracting") return false;
      if (m.cancel_event) m.cancel_event->set();
      m["download_state"] = nullptr;
      return true;
    }
    if (name == "first_run_retry") {
      // Retry is accepted only after an error.
      if (ds != "error") return false;
      start_download(ui, m);
      return true;
    }
    if (name == "first_run_download") {
      // Two clicks never start two downloads: a running attempt takes no second start.
      if (ds == "downloading" || ds == "extracting") return false;
      start_download(ui, m);
      return true;
    }
    // The remaining actions do not touch the download keys, so they run without the lock.
    guard.unlock();
    if (name == "first_run_browse") {
      post(ui, "skin_dirs_add");
      return true;
    }
    if (name == "first_run_skip") {
      close_modal(ui);
      // Skipping opens the startup help next unless the setting says otherwise; it is treated as
      // on when absent.
      if (ui._settings.get_bool("show_startup_help", true)) _open_startup_help_modal(ui);
      return true;
    }
    return false;
  }

  if (type == "skin_dirs") {
    if (name == "skin_dirs_add") {
      post(ui, "skin_dirs_add");
      return true;
    }
    if (name == "skin_dirs_edit" || name == "skin_dirs_remove" || name == "skin_dirs_reveal") {
      const std::int64_t idx = skin_dir_index(m, payload);
      const std::vector<std::string> dirs = ui._settings.get_text_list("skins_dirs");
      // An index outside the folder list is consumed with no effect; edit and remove are posted
      // with the index, and reveal is handled here.
      if (idx < 0 || idx >= static_cast<std::int64_t>(dirs.size())) return true;
      if (name == "skin_dirs_reveal")
        _reveal_dir_in_files(ui, dirs[static_cast<std::size_t>(idx)]);
      else
        post(ui, name, Json::array({idx}));
      return true;
    }
    return false;
  }

  if (type == "fw_check") {
    const Json sv = m.get("state", "idle");
    // Each action below is accepted in one state only, e.g. fw_check_start moves "idle" to
    // "checking" and posts the check, so a second click is refused.
    const std::string state = sv.is_string() ? sv.get<std::string>() : "idle";
    if (name == "fw_check_cancel") {
      if (state != "checking") return false;
      close_modal(ui);
      return true;
    }
    if (name == "fw_check_ok") {
      if (state != "up_to_date") return false;
      close_modal(ui);
      return true;
    }
    if (name == "fw_check_file") {
      if (state != "idle") return false;
      close_modal(ui);
      post(ui, "fw_dialog");
      return true;
    }
    if (name == "fw_check_start") {
      if (state != "idle") return false;
      m["state"] = "checking";
      post(ui, "fw_manual_check");
      return true;
    }
    return false;
  }

  if (type == "setting") {
    if (name == "setting_toggle" || name == "setting_toggle_inv" || name == "setting_inc" || name == "setting_dec")
      return setting_action(ui, name, payload);
    return false;
  }

  if (type == "skin") {
    if (name == "skin_tab_switch") {
      const std::string want = json_text(payload);
      // The hook is called only when the chosen tab differs from "ctrl_type"; the click is
      // consumed either way.
      if (Json(want) != m.get("ctrl_type")) {
        if (auto& hook = ui.modal_hooks.set_skin_modal_type) hook(m, want);
      }
      return true;
    }
    return false;
  }

  if (type == "menu_combo") {
    if (name == "menu_combo_tab_switch") {
      // The payload is stored as it came, of any JSON type.
      if (payload != m.get("active_ctrl_type")) m["active_ctrl_type"] = payload;
      return true;
    }
    if (name == "menu_combo_btn_toggle") {
      // A malformed payload is consumed without changes.
      if (payload.is_array() && payload.size() >= 2 && payload[0].is_string() && payload[1].is_string())
        toggle_combo_button(m, payload[0].get<std::string>(), payload[1].get<std::string>());
      return true;
    }
    if (name == "menu_combo_cancel") {
      close_modal(ui);
      return true;
    }
    if (name == "menu_combo_save") {
      // The save does not close the dialog; closing is left to the code that handles the posted
      // event.
      save_combo(ui, m);
      return true;
    }
    return false;
  }

  return false;
}

}  // namespace tavrel
