// User-interface events: the dispatch table of both modes (waiting for the adapter, and
// streaming), the adapter menu commands with their cursor and wheel merges, and the
// events that act on the connection and on updates. Dialog events: dialog_events.cpp.

#include <algorithm>
#include <exception>
#include <filesystem>

#include "app/settings.h"
#include "app/shared_state.h"
#include "link/protocol.h"
#include "logic/device_text.h"
#include "logic/event_values.h"
#include "logic/logic_thread.h"
#include "logic/maintenance.h"
#include "logic/packet_text.h"

namespace tavrel {

namespace {

constexpr double MERGED_CMD_TIMEOUT_S = 0.01;  // pointer and wheel commands: replies ignored
constexpr double PORT_SETTLE_MAX_S = 1.0;      // longest wait for the old port to close
constexpr double PORT_SETTLE_POLL_S = 0.01;
constexpr Rgb NOTICE_COLOR{220, 200, 120};
constexpr Rgb INFO_COLOR{180, 220, 255};
constexpr Rgb BUSY_COLOR{235, 120, 120};
constexpr Rgb FAIL_COLOR{220, 80, 80};
constexpr const char* FW_NOT_STARTED_GONE = "Firmware update not started: the adapter is no longer connected.";

constexpr std::string_view CURSOR_XY = "MenuCursorXY";
constexpr std::string_view SCROLL = "MenuScroll";

int _to_signed(int b_val) { return b_val < 128 ? b_val : b_val - 256; }

std::string trimmed(const std::string& s) { return strip_ascii(s); }

// A `cmd` event's word and parameters; no value when the event is not a well-formed cmd.
struct CmdArgs {
  std::string word;
  Bytes params;
};
std::optional<CmdArgs> cmd_args(const UiEvent& ev) {
  if (ev.kind != "cmd") return std::nullopt;
  const auto word = value_bytes(arg_at(ev.args, 0));
  if (!word) return std::nullopt;
  const Json p = arg_at(ev.args, 1);
  std::optional<Bytes> params = p.is_null() ? Bytes{} : value_bytes(p);
  if (!params) return std::nullopt;
  return CmdArgs{std::string(word->begin(), word->end()), std::move(*params)};
}

}  // namespace

// ---------------------------------------------------------------- dispatch

const LogicThread::Route* LogicThread::_find_route(std::string_view kind) {
  using L = LogicThread;
  // kind                      while waiting               while streaming
  static const Route kRoutes[] = {
      {"cmd",                    nullptr,                    &L::_on_cmd},
      {"reset_counters",         nullptr,                    &L::_on_reset_counters},
      {"open_port",              &L::_on_open_port,          &L::_on_open_port},
      {"close_port",             &L::_on_close_port,         &L::_on_close_port},
      {"exit_app",               &L::_on_exit_app,           &L::_on_exit_app},
      {"settings_changed",       nullptr,                    &L::_on_settings_changed},
      {"menu_combo_save",        nullptr,                    &L::_on_menu_combo_save},
      {"fw_update_download",     &L::_on_fw_update_download, &L::_on_fw_update_download},
      {"fw_update_flash",        &L::_on_fw_update_flash,    &L::_on_fw_update_flash},
      {"check_app_update",       &L::_on_check_app_update,   &L::_on_check_app_update},
      {"fw_manual_check",        &L::_on_fw_manual_check,    &L::_on_fw_manual_check},
      {"pak_dialog",             nullptr,                    &L::_on_pak_dialog},
      {"pak_dialog_result",      &L::_on_pak_dialog_result,  &L::_on_pak_dialog_result},
      {"fw_dialog",              &L::_on_fw_dialog,          &L::_on_fw_dialog},
      {"fw_dialog_result",       &L::_on_fw_dialog_result,   &L::_on_fw_dialog_result},
      {"about",                  &L::_on_about,              &L::_on_about},
      {"skin_dirs_add",          &L::_on_skin_dirs_add,      &L::_on_skin_dirs_add},
      {"skin_dirs_edit",         &L::_on_skin_dirs_edit,     &L::_on_skin_dirs_edit},
      {"skin_dirs_remove",       &L::_on_skin_dirs_remove,   &L::_on_skin_dirs_remove},
      {"skin_dirs_refresh",      &L::_on_skin_dirs_refresh,  &L::_on_skin_dirs_refresh},
      {"skin_dir_dialog_result", &L::_on_skin_dir_dialog_result, &L::_on_skin_dir_dialog_result},
      {"pick_skin_bg_color",     &L::_on_pick_skin_bg_color, &L::_on_pick_skin_bg_color},
      {"skin_bg_color_result",   &L::_on_skin_bg_color_result, &L::_on_skin_bg_color_result},
      {"reset_skin_bg_color",    &L::_on_reset_skin_bg_color, &L::_on_reset_skin_bg_color},
  };
  const auto it = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const Route& r) { return r.kind == kind; });
  return it == std::end(kRoutes) ? nullptr : &*it;
}

std::optional<std::string> LogicThread::_dispatch(const UiEvent& ev, Mode mode) {
  const Route* route = _find_route(ev.kind);
  if (!route) return std::nullopt;  // unknown kinds are dropped
  const Handler h = (mode == Mode::waiting) ? route->waiting : route->streaming;
  if (!h) return std::nullopt;
  try {
    return (this->*h)(ev.args, mode);
  } catch (const std::exception& e) {
    // Producers never send malformed values; if one does, drop it and go on.
    _dbg("[Logic] Dropped event " + ev.kind + ": " + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> LogicThread::_dispatch_streaming(const UiEvent& ev) { return _dispatch(ev, Mode::streaming); }

std::optional<UiEvent> LogicThread::_take_ui_event() {
  if (held_event_) {
    std::optional<UiEvent> ev = std::move(held_event_);
    held_event_.reset();
    return ev;
  }
  return _ui_q.try_get();
}

void LogicThread::_drain_ui_events_preconnect() {
  while (auto ev = _take_ui_event()) {
    if (_dispatch(*ev, Mode::waiting)) return;  // exit_app: the rest stays queued
  }
}

// ---------------------------------------------------------------- adapter commands

std::optional<std::string> LogicThread::_on_cmd(const Json& args, Mode) {
  const auto cmd = cmd_args(UiEvent{"cmd", args});
  if (!cmd) return std::nullopt;
  struct Caps {
    bool cmds, menu;
  };
  const Caps caps = _shared.with_lock([](SharedState& s) { return Caps{s.device_supports_cmds, s.cap_has_menu}; });
  if (!caps.cmds || (cmd->word.starts_with("Menu") && !caps.menu)) return std::nullopt;

  if (cmd->word == CURSOR_XY) {
    // Only the newest pointer position of a run matters.
    Bytes pending_cursor = cmd->params;
    _take_cmd_run(CURSOR_XY, [&](const Bytes& params) { pending_cursor = params; });
    _send_await(CURSOR_XY, pending_cursor, MERGED_CMD_TIMEOUT_S);
    return std::nullopt;
  }

  if (cmd->word == SCROLL) {
    auto step = [](const Bytes& params) { return params.empty() ? 0 : _to_signed(params[0]); };
    int total = step(cmd->params);
    _take_cmd_run(SCROLL, [&](const Bytes& params) { total += step(params); });
    total = std::clamp(total, -128, 127);
    _send_await(SCROLL, Bytes{static_cast<std::uint8_t>(total & 0xFF)}, MERGED_CMD_TIMEOUT_S);
    return std::nullopt;
  }

  const auto reply = _send_await(cmd->word, cmd->params);
  if (reply && protocol::is_ack(*reply, cmd->word))
    _record_ack();
  else
    _record_nack();
  return std::nullopt;
}

void LogicThread::_take_cmd_run(std::string_view word, const std::function<void(const Bytes&)>& take) {
  while (auto next = _ui_q.try_get()) {
    const auto c = cmd_args(*next);
    if (!c || c->word != word) {
      // Handled next, before anything queued after it: a click never overtakes the moves
      // queued before it.
      held_event_ = std::move(next);
      return;
    }
    take(c->params);
  }
}

std::optional<std::string> LogicThread::_on_reset_counters(const Json&, Mode) {
  _render.request_reset_counters();
  return std::nullopt;
}

// ---------------------------------------------------------------- connection

bool LogicThread::_note_port_change(const std::string& new_port) {
  const std::string old_port = _shared.with_lock([](SharedState& s) { return s.port_name; });
  if (new_port == old_port || !_serial.is_connected()) return false;
  port_change_pending_ = true;
  return true;
}

void LogicThread::_settle_port_change() {
  if (!port_change_pending_) return;
  port_change_pending_ = false;
  const std::int64_t deadline = _clock.now_ns() + static_cast<std::int64_t>(PORT_SETTLE_MAX_S * 1e9);
  while (_serial.is_connected() && _clock.now_ns() < deadline && !_quit.is_set()) _clock.sleep_s(PORT_SETTLE_POLL_S);
}

std::optional<std::string> LogicThread::_on_open_port(const Json& args, Mode mode) {
  const Json v = arg_at(args, 0);
  if (!v.is_string()) return std::nullopt;
  const std::string name = v.get<std::string>();
  const bool leaves_open_port = _note_port_change(name);
  _serial.set_port(name);
  _shared.with_lock([&](SharedState& s) { s.port_name = name; });
  _settings.set("port", name);
  _fw_check_on_connect = true;
  _set_status("Opening " + name + "\u2026", INFO_COLOR, 2.0);
  // The stream loop must not go on talking to the old port's adapter as if it were the
  // new one: end it, and take the adapter up again once the new port is open.
  if (mode == Mode::streaming && leaves_open_port) return "disconnected";
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_close_port(const Json&, Mode mode) {
  _note_port_change("");
  _serial.set_port("");
  _shared.with_lock([](SharedState& s) {
    s.port_name.clear();
    s.connected = false;
    s.connecting = false;
    s.normal_mode = false;
  });
  _set_status("Port closed.", NOTICE_COLOR, 2.0);
  if (mode == Mode::streaming) return "disconnected";
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_exit_app(const Json&, Mode) {
  if (_maintenance_busy.load()) {
    // Leaving now would cut a transfer or a flash in half.
    _set_status("Device operation in progress - exit is temporarily disabled.", BUSY_COLOR, 2.0);
    return std::nullopt;
  }
  _serial.set_port("");
  _shared.with_lock([](SharedState& s) {
    s.port_name.clear();
    s.connected = false;
    s.connecting = false;
    s.normal_mode = false;
  });
  _render.quit_event().set();
  _quit.set();
  return "disconnected";
}

std::optional<std::string> LogicThread::_on_settings_changed(const Json& args, Mode) {
  if (value_text(arg_at(args, 0)) != "force_legacy_mode") return std::nullopt;
  _dbg("[Logic] force_legacy_mode changed \u2013 requesting re-init");
  return "reinit";
}

std::optional<std::string> LogicThread::_on_menu_combo_save(const Json& args, Mode) {
  const auto combo = menu_combo_from_json(arg_at(args, 0));
  if (!combo || combo->empty()) return std::nullopt;
  const std::string text = _format_menu_combo_payload(*combo);
  const Bytes payload(text.begin(), text.end());
  for (int n = 1; n <= _RETRIES_INIT; ++n) {
    const auto reply = _send_await(protocol::CMD_SET_MENU_COMBO, payload, _TIMEOUT_CMD);
    if (_is_ack(reply, protocol::CMD_SET_MENU_COMBO)) {
      auto value = std::make_shared<const MenuCombo>(*combo);
      _shared.with_lock([&](SharedState& s) {
        s.menu_combo = value;
        s.menu_combo_save_result = "ok";
      });
      _dbg("[Logic] SetMenuCombo: ACKed");
      return std::nullopt;
    }
    std::string line = "[Logic] SetMenuCombo attempt " + std::to_string(n) + "/" + std::to_string(_RETRIES_INIT);
    if (!reply)
      line += ": no response (timeout)";
    else
      line += ": unexpected response type=" + std::to_string(reply->pkt_type) + " payload=" + bytes_literal(reply->payload);
    _dbg(line);
  }
  _shared.with_lock([](SharedState& s) { s.menu_combo_save_result = "fail"; });
  _dbg("[Logic] SetMenuCombo: all retries failed");
  return std::nullopt;
}

// ---------------------------------------------------------------- updates

std::optional<std::string> LogicThread::_on_fw_update_download(const Json& args, Mode mode) {
  const Json m = arg_at(args, 0);
  const std::string url = m.is_object() && m.contains("url") ? trimmed(value_text(m["url"])) : std::string();
  if (url.empty()) return std::nullopt;
  if (mode == Mode::waiting) {
    // The offer was accepted after its adapter went away: nothing to flash, and the press
    // must not go unanswered.
    _set_status(FW_NOT_STARTED_GONE, FAIL_COLOR, 6.0);
    return std::nullopt;
  }
  if (_refuse_if_maintenance_busy()) return std::nullopt;
  _start_worker("FwDownload", [this, url] { _bg_download(url); });
  return std::nullopt;
}

void LogicThread::_bg_download(const std::string& url) {
  std::string path;
  try {
    path = _download_firmware(url);
  } catch (const std::exception& e) {
    _set_status(std::string("Firmware download failed: ") + e.what(), {220, 80, 80}, 6.0);
  }
  _ui_q.put(UiEvent{"fw_update_flash", Json::array({Json{{"path", path}}})});
}

namespace {
// A downloaded file is removed after its update, failed or not, and its folder with it
// when nothing else is left there; a failure of either step is no concern of the user.
void remove_download(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file(path);
  if (std::filesystem::remove(file, ec) && !ec) std::filesystem::remove(file.parent_path(), ec);
}
}  // namespace

std::optional<std::string> LogicThread::_on_fw_update_flash(const Json& args, Mode mode) {
  const Json m = arg_at(args, 0);
  const std::string path = m.is_object() && m.contains("path") ? trimmed(value_text(m["path"])) : std::string();
  if (path.empty()) return std::nullopt;  // the download failed and said so
  if (mode == Mode::waiting) {
    _set_status(FW_NOT_STARTED_GONE, FAIL_COLOR, 6.0);
    remove_download(path);
    return std::nullopt;
  }
  // A Controller Pak transfer that began while the file downloaded must not be cut off.
  if (_refuse_if_maintenance_busy()) {
    remove_download(path);
    return std::nullopt;
  }
  _run_fw_update(path);
  remove_download(path);
  _forget_device_after_fw_update();
  return "reconnect";
}

std::optional<std::string> LogicThread::_on_check_app_update(const Json&, Mode) {
  _start_manual_update_check(_shared, _publish_gate);
  return std::nullopt;
}

std::optional<std::string> LogicThread::_on_fw_manual_check(const Json&, Mode mode) {
  if (mode == Mode::streaming) {
    _start_fw_manual_check();
    return std::nullopt;
  }
  // No adapter to ask about: answer at once, and say why, so that it never reads as
  // "up to date".
  _shared.with_lock([](SharedState& s) {
    s.fw_manual_check_result = Json{{"found", false}, {"info", nullptr}, {"not_connected", true}};
  });
  return std::nullopt;
}

}  // namespace tavrel
