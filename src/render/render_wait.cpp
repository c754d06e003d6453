// Between two passes the render thread sleeps until there is something to show: an SDL
// event (input, window, or the wake-up that other threads push when what the window shows
// has changed), or the earliest moment at which something on screen changes by itself.
// It then presents no sooner than one frame interval after the last presented frame.

#include <SDL.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <thread>

#include "app/settings.h"
#include "render/render_thread.h"

namespace tavrel {

namespace {

std::size_t mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

}  // namespace

std::size_t RenderThread::_shown_digest(const SharedState& s) {
  // Every field the intake, the frame, the menu bar or the panels read. A report is
  // compared by its content, not its time: an adapter repeating a steady controller's
  // report shows nothing new.
  const std::hash<std::string> text;
  std::size_t h = 0;
  h = mix(h, text(s.port_name));
  h = mix(h, static_cast<std::size_t>(s.port_open) | static_cast<std::size_t>(s.connected) << 1 |
                 static_cast<std::size_t>(s.connecting) << 2 | static_cast<std::size_t>(s.normal_mode) << 3 |
                 static_cast<std::size_t>(s.device_supports_cmds) << 4 | static_cast<std::size_t>(s.cap_has_menu) << 5 |
                 static_cast<std::size_t>(s.cap_has_vpak) << 6 | static_cast<std::size_t>(s.cap_has_n64pak) << 7 |
                 static_cast<std::size_t>(s.cap_has_menu_combo) << 8 | static_cast<std::size_t>(s.menu_open) << 9 |
                 static_cast<std::size_t>(s.legacy_ascii_live) << 10 |
                 static_cast<std::size_t>(s.skin_bg_color_dialog_open) << 11 |
                 static_cast<std::size_t>(s.legacy_ascii_pending.has_value()) << 12 |
                 static_cast<std::size_t>(s.status.has_value()) << 13 |
                 static_cast<std::size_t>(s.update_info.has_value()) << 14 |
                 static_cast<std::size_t>(s.fw_update_info.has_value()) << 15 |
                 static_cast<std::size_t>(s.manual_update_result.has_value()) << 16 |
                 static_cast<std::size_t>(s.fw_manual_check_result.has_value()) << 17 |
                 static_cast<std::size_t>(s.port_open_error.has_value()) << 18 |
                 static_cast<std::size_t>(s.menu_combo_save_result.has_value()) << 19 |
                 static_cast<std::size_t>(s.progress.has_value()) << 20);
  h = mix(h, static_cast<std::size_t>(s.baud_rate));
  h = mix(h, text(s.device_name));
  h = mix(h, text(s.device_version));
  h = mix(h, text(s.output_types));
  h = mix(h, text(s.input_types));
  h = mix(h, static_cast<std::size_t>(s.screen_w) << 16 ^ static_cast<std::size_t>(s.screen_h));
  h = mix(h, text(s.ctrl_type));
  h = mix(h, s.ctrl_packet ? text(*s.ctrl_packet) : 1);
  h = mix(h, reinterpret_cast<std::uintptr_t>(s.menu_pixels.get()));
  h = mix(h, reinterpret_cast<std::uintptr_t>(s.menu_combo.get()));
  if (s.progress) {
    h = mix(h, text(s.progress->label));
    h = mix(h, static_cast<std::size_t>(s.progress->done) * 31 + static_cast<std::size_t>(s.progress->total));
    h = mix(h, s.progress->error);
  }
  return h;
}

void RenderThread::_watch_shared(const SharedState& s) {
  // Called under the SharedState lock by whichever thread held it.
  const std::size_t digest = _shown_digest(s);
  if (digest == _shared_digest) return;
  _shared_digest = digest;
  // The render thread's own blocks (the intake above all) see what they changed.
  if (std::this_thread::get_id() != _render_thread_id.load()) _wake();
}

void RenderThread::_wake() {
  if (_wake_pending.exchange(true)) return;  // one wake-up event in flight is enough
  std::lock_guard<std::mutex> g(_wake_lock);
  if (_wake_event_type == 0) return;  // no window (yet or any more): the loop is not asleep
  SDL_Event ev{};
  ev.type = _wake_event_type;
  SDL_PushEvent(&ev);
}

void RenderThread::_start_waking() {
  _render_thread_id.store(std::this_thread::get_id());
  std::lock_guard<std::mutex> g(_wake_lock);
  const Uint32 type = SDL_RegisterEvents(1);
  _wake_event_type = type == static_cast<Uint32>(-1) ? 0 : type;
}

void RenderThread::_stop_waking() {
  std::lock_guard<std::mutex> g(_wake_lock);
  _wake_event_type = 0;
}

bool RenderThread::_keeps_frame_tick() {
  // Dialogs, open menus and panels, the progress overlay and anything else that moves
  // follow the clock: the plain tick serves them.
  return _last_frame_live || SHOW_RATE_COUNTERS || (_ui && _ui->animating());
}

std::optional<std::int64_t> RenderThread::_next_deadline_ns() {
  std::optional<std::int64_t> next;
  auto take = [&next](std::int64_t t) {
    if (!next || t < *next) next = t;
  };
  if (!_status_msg.empty() && _now_ns() < _status_until_ns) take(_status_until_ns);
  if (_ui) {
    if (std::optional<std::int64_t> ui = _ui->next_deadline_ns()) take(*ui);
  }
  return next;
}

void RenderThread::_wait_for_work() {
  constexpr std::int64_t PERIOD_NS = 1'000'000'000LL / FRAME_RATE;
  if (_keeps_frame_tick()) {
    _clock.tick(FRAME_RATE);
    return;
  }
  // Taken once: a moment that has come is no longer among those still to come.
  std::optional<std::int64_t> deadline = _next_deadline_ns();
  if (_pass_deadline_ns && (!deadline || *_pass_deadline_ns < *deadline)) deadline = _pass_deadline_ns;
  for (;;) {
    if (quit_event().is_set()) return;
    // Asked for before the wait: the event that goes with it may be taken already.
    if (_wake_pending.load() || _redraw_requested.load(std::memory_order_relaxed)) break;
    int timeout_ms = -1;
    if (deadline) {
      const std::int64_t left = *deadline - _now_ns();
      if (left <= 0) break;
      // Rounded up, so that the pass after the wait finds the deadline reached.
      timeout_ms = static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, INT_MAX));
    }
    // The event stays queued for the event pump of the next pass.
    if (SDL_WaitEventTimeout(nullptr, timeout_ms) != 0) break;
    // SDL counts whole milliseconds and may end the wait up to one early: look again.
    if (deadline) continue;
    // An endless wait failed: fall back to the plain tick rather than spin.
    _clock.tick(FRAME_RATE);
    return;
  }
  // At most 60 frames a second: a change that comes sooner after the last presented
  // frame is shown at the end of that frame's interval, with whatever else came by then.
  if (_last_present_ns != 0) {
    const std::int64_t since = monotonic_ns() - _last_present_ns;
    if (since < PERIOD_NS) std::this_thread::sleep_for(std::chrono::nanoseconds(PERIOD_NS - since));
  }
}

}  // namespace tavrel
