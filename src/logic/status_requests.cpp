// The status line and the requests for native dialogs, which only the main thread may show.

#include <cmath>

#include "app/settings.h"
#include "app/shared_state.h"
#include "logic/event_values.h"
#include "logic/logic_thread.h"

namespace tavrel {

namespace {
constexpr Rgb NOTICE_COLOR{220, 200, 120};
}

// The duration in seconds is truncated to whole nanoseconds: 2.0 makes the message expire
// 2'000'000'000 ns from now. It replaces any earlier message under the shared lock.
void LogicThread::_set_status(const std::string& msg, Rgb color, double duration) {
  const auto expiry =
      _clock.now_ns() + static_cast<std::int64_t>(std::trunc(duration * 1'000'000'000.0));
  StatusMessage m{msg, color, expiry};
  _shared.with_lock([&m](SharedState& s) { s.status = std::move(m); });
}

void LogicThread::_ui_post_main(const std::string& op, std::optional<Json> payload) {
  _ui_main_q.put(UiMainOp{op, std::move(payload)});
}

// True, with a notice on the status line, when a dialog is already open, so the caller can return
// before posting another.
bool LogicThread::_refuse_if_dialog_open() {
  if (!_dialog_open) return false;
  _set_status("A dialog is already open.", NOTICE_COLOR, 2.0);
  return true;
}

bool LogicThread::_refuse_if_maintenance_busy() {
  if (!_maintenance_busy.load()) return false;
  _set_status("Another device operation is running.", NOTICE_COLOR, 2.0);
  return true;
}

void LogicThread::_ui_open_skin_dir_dialog(const std::string& mode, int idx) {
  if (_refuse_if_dialog_open()) return;
  // Set before posting, so a second request is refused while this flag stays set.
  _dialog_open = true;
  const std::vector<std::string> dirs = string_list(_settings.get("skins_dirs", Json::array()));
  std::string initial;
  // A negative or out-of-range idx leaves the dialog's initial text empty.
  if (idx >= 0 && static_cast<std::size_t>(idx) < dirs.size()) initial = dirs[static_cast<std::size_t>(idx)];
  skin_dir_edit_initial_ = initial;
  _ui_post_main("edit_skin_dir", Json{{"mode", mode}, {"idx", idx}, {"initial", initial}});
}

// Posted without a payload.
void LogicThread::_show_about() { _ui_post_main("show_about"); }

}  // namespace tavrel
