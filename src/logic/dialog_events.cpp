// Dialog requests and results, and the events that edit the skin folders and the skin
// background colours. Every result event clears the one-dialog flag, whatever its
// outcome and in whichever mode it arrives.

#include <algorithm>
#include <exception>
#include <utility>

#include "app/settings.h"
#include "app/shared_state.h"
#include "logic/event_values.h"
#include "logic/logic_thread.h"

namespace tavrel {

namespace {
constexpr Rgb APPLIED_COLOR{80, 200, 120};
constexpr Rgb FAIL_COLOR{220, 80, 80};

// Clears the maintenance flag when an operation ends, however it ends.
struct MaintenanceEnd {
  std::atomic<bool>& busy;
  ~MaintenanceEnd() { busy = false; }
};
}  // namespace

void LogicThread::_run_fw_update(const std::string& path) {
  _maintenance_busy = true;
  const MaintenanceEnd end{_maintenance_busy};
  try {
    _do_fw_update(path);
  } catch (const std::exception& e) {
    // A firmware progress left on show would keep the window from closing for good.
    _shared.with_lock([](SharedState& s) { s.progress.reset(); });
    _set_status(std::string("Firmware update failed: ") + e.what(), FAIL_COLOR, 8.0);
  }
}

void LogicThread::_forget_device_after_fw_update() {
  _serial.set_baud(BASE_BAUD);
  _shared.with_lock([](SharedState& s) { s.baud_rate = BASE_BAUD; });
  _clear_device_runtime_state();
}

std::optional<std::string> LogicThread::_on_about(const Json&, Mode) {
  _show_about();
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_skin_dirs_add(const Json&, Mode) {
  _ui_open_skin_dir_dialog("add", -1);
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_skin_dirs_edit(const Json& args, Mode) {
  _ui_open_skin_dir_dialog("edit", value_int(arg_at(args, 0)).value_or(-1));
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_fw_dialog(const Json&, Mode) {
  _ui_open_fw_dialog();
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_pak_dialog(const Json& args, Mode) {
  _ui_open_pak_dialog(value_text(arg_at(args, 0)), value_text(arg_at(args, 1)));
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_pick_skin_bg_color(const Json& args, Mode) {
  if (_dialog_open) {
    // Dropped without a message. The picker marked the chooser as asked for when it sent
    // this request; unless the chooser is what is open, no answer will ever clear that
    // mark, so clear it here, or the picker's swatches would stay dead.
    if (!bg_color_dialog_pending_) _shared.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = false; });
    return std::nullopt;
  }
  const std::string key = value_text(arg_at(args, 0));
  Json init = arg_at(args, 1);
  if (init.is_null()) init = Json::array({0, 0, 0});
  const Json dflt = arg_at(args, 2);
  _dialog_open = true;
  bg_color_dialog_pending_ = true;
  _shared.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = true; });
  _ui_post_main("pick_skin_bg_color", Json{{"combo_key", key}, {"init_rgb", init}, {"default_rgb", dflt}});
  return std::nullopt;
}

// ---------------------------------------------------------------- results

std::optional<std::string> LogicThread::_on_skin_dir_dialog_result(const Json& args, Mode) {
  _dialog_open = false;
  const std::string mode = value_text(arg_at(args, 0));
  const int idx = value_int(arg_at(args, 1)).value_or(-1);
  const std::string path = value_text(arg_at(args, 2));
  const std::optional<std::string> initial = std::exchange(skin_dir_edit_initial_, std::nullopt);
  if (path.empty()) return std::nullopt;
  // The list may have changed while the form was open (a removal here, the example-skins
  // download appending): an edit goes to the entry that still holds the text the form
  // started from, never to whatever now sits at the old index. With that entry gone, or
  // when the form started empty, the answer is appended, as for an index that is no
  // longer valid. An answer without a known request keeps the index rule.
  _settings.update("skins_dirs", [&](SettingsValue& value) {
    std::vector<std::string> dirs = string_list(value);
    const bool idx_ok = idx >= 0 && static_cast<std::size_t>(idx) < dirs.size();
    std::optional<std::size_t> at;
    if (mode == "edit" && !initial) {
      if (idx_ok) at = static_cast<std::size_t>(idx);
    } else if (mode == "edit" && !initial->empty()) {
      if (idx_ok && dirs[static_cast<std::size_t>(idx)] == *initial)
        at = static_cast<std::size_t>(idx);
      else if (auto it = std::find(dirs.begin(), dirs.end(), *initial); it != dirs.end())
        at = static_cast<std::size_t>(it - dirs.begin());
    }
    if (at)
      dirs[*at] = path;
    else
      dirs.push_back(path);
    value = SettingsValue(dirs);
    return true;
  });
  _refresh_skins_from_settings();
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_fw_dialog_result(const Json& args, Mode mode) {
  _dialog_open = false;
  const std::string path = value_text(arg_at(args, 0));
  if (path.empty()) return std::nullopt;
  if (mode == Mode::waiting) {
    // No adapter streams: asking it for its identity could only time out and then blame
    // the file. Nothing was started, so nothing needs closing either.
    _set_status("Firmware update not started: no adapter is connected.", FAIL_COLOR, 6.0);
    return std::nullopt;
  }
  if (_refuse_if_maintenance_busy()) return std::nullopt;
  _run_fw_update(path);
  _forget_device_after_fw_update();
  if (mode == Mode::streaming) return "reconnect";
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_pak_dialog_result(const Json& args, Mode mode) {
  _dialog_open = false;
  const std::string word = value_text(arg_at(args, 0));
  const std::string op_mode = value_text(arg_at(args, 1));
  const std::string path = value_text(arg_at(args, 2));
  if (path.empty()) return std::nullopt;
  if (mode == Mode::waiting) {
    // The adapter went away while the file dialog was open.
    _set_status("Controller Pak transfer not started: the adapter is no longer connected.", FAIL_COLOR, 6.0);
    return std::nullopt;
  }
  if (_refuse_if_maintenance_busy()) return std::nullopt;
  const Bytes cmd(word.begin(), word.end());
  // Marked busy here, on the logic thread, so that the very next event already sees it.
  _maintenance_busy = true;
  try {
    _start_worker("PakTransfer", [this, path, cmd, op_mode] {
      const MaintenanceEnd end{_maintenance_busy};
      try {
        _do_pak_op(path, cmd, op_mode);
      } catch (...) {
        _shared.with_lock([](SharedState& s) { s.progress.reset(); });
        throw;  // the worker's guard shows the failure
      }
    });
  } catch (...) {
    _maintenance_busy = false;
    throw;
  }
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_skin_bg_color_result(const Json& args, Mode) {
  const std::string key = value_text(arg_at(args, 0));
  const Json color = arg_at(args, 1);
  const Json dflt_value = arg_at(args, 2);
  const auto chosen = value_rgb(color);
  if (!key.empty() && chosen) {
    const auto dflt = value_rgb(dflt_value);
    const bool reset = dflt && *dflt == *chosen;
    _settings.update("skin_bg_colors", [&](SettingsValue& d) {
      if (!d.is_object()) d = SettingsValue::object();
      if (reset)
        d.erase(key);
      else
        d[key] = SettingsValue::array({(*chosen)[0], (*chosen)[1], (*chosen)[2]});
      return true;
    });
    _set_status(reset ? "Skin background color reset to default." : "Skin background color updated.", APPLIED_COLOR,
                2.0);
  }
  _dialog_open = false;
  bg_color_dialog_pending_ = false;
  _shared.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = false; });
  return std::nullopt;
}

// ---------------------------------------------------------------- skin settings

std::optional<std::string> LogicThread::_on_skin_dirs_remove(const Json& args, Mode) {
  const int idx = value_int(arg_at(args, 0)).value_or(-1);
  const bool removed = _settings.update("skins_dirs", [&](SettingsValue& value) {
    std::vector<std::string> dirs = string_list(value);
    if (idx < 0 || static_cast<std::size_t>(idx) >= dirs.size()) return false;
    dirs.erase(dirs.begin() + idx);
    value = SettingsValue(dirs);
    return true;
  });
  if (removed) _refresh_skins_from_settings();
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_skin_dirs_refresh(const Json&, Mode) {
  _refresh_skins_from_settings();
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_reset_skin_bg_color(const Json& args, Mode) {
  const std::string key = value_text(arg_at(args, 0));
  if (key.empty()) return std::nullopt;
  const bool removed = _settings.update("skin_bg_colors", [&](SettingsValue& d) {
    if (!d.is_object() || !d.contains(key)) return false;
    d.erase(key);
    return true;
  });
  if (!removed) return std::nullopt;
  _set_status("Skin background color reset to default.", APPLIED_COLOR, 2.0);
  return std::nullopt;
}

}  // namespace tavrel
