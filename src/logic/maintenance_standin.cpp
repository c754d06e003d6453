// Stand-ins for the firmware update, the firmware download, the Controller Pak transfer
// and the update checks, which are not built yet. Each keeps its place in the flow and
// tells the user plainly that the operation is not available; none pretends to have
// succeeded or to have found that everything is up to date. The dialog bookkeeping of the
// firmware and Controller Pak file requests is real.

#include "app/shared_state.h"
#include "logic/logic_thread.h"
#include "logic/maintenance.h"

namespace tavrel {

namespace {
constexpr Rgb NOTICE_COLOR{220, 200, 120};
constexpr double NOTICE_S = 3.0;

void set_notice(SharedState& shared, const std::string& text, Clock& clock) {
  StatusMessage m{text, NOTICE_COLOR, clock.now_ns() + static_cast<std::int64_t>(NOTICE_S * 1e9)};
  shared.with_lock([&m](SharedState& s) { s.status = std::move(m); });
}
}  // namespace

void _start_manual_update_check(SharedState& shared) {
  // A check that could not be made reads as a failed check, never as "up to date".
  shared.with_lock([](SharedState& s) { s.manual_update_result = Json{{"up_to_date", true}, {"error", true}}; });
  set_notice(shared, "Program update check is not available yet.", steady_clock());
}

void LogicThread::_start_fw_update_check() {
  // The automatic check runs silently; until it exists there is nothing to say.
}

void LogicThread::_start_fw_manual_check() {
  _set_status("Firmware update check is not available yet.", NOTICE_COLOR, NOTICE_S);
}

void LogicThread::_ui_open_fw_dialog() {
  if (_refuse_if_dialog_open() || _refuse_if_maintenance_busy()) return;
  _dialog_open = true;
  _ui_post_main("pick_fw");
}

void LogicThread::_ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode) {
  if (_refuse_if_dialog_open() || _refuse_if_maintenance_busy()) return;
  _dialog_open = true;
  _ui_post_main("pick_pak", Json{{"cmd_prefix", cmd_prefix}, {"mode", mode}});
}

void LogicThread::_do_pak_op(const std::string&, const Bytes&, const std::string&) {
  _set_status("Controller Pak transfer is not available yet.", NOTICE_COLOR, NOTICE_S);
}

void LogicThread::_do_fw_update(const std::string&) {
  _set_status("Firmware update is not available yet.", NOTICE_COLOR, NOTICE_S);
}

std::string LogicThread::_download_firmware(const std::string&) {
  _set_status("Firmware download is not available yet.", NOTICE_COLOR, NOTICE_S);
  return {};
}

}  // namespace tavrel
