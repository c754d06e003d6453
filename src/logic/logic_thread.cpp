// The logic thread's record, its connection state machine and the resets of the shared
// connection fields.

#include "logic/logic_thread.h"

#include <exception>
#include <utility>

#include "app/shared_state.h"
#include "link/packet_buffer.h"
#include "logic/update_check.h"
#include "platform/debug.h"

namespace tavrel {

namespace {
constexpr double PORT_WAIT_S = 0.1;    // each wait for a port while none is open
constexpr double FRAME_POLL_S = 0.02;  // between two looks for the adapter's first frame
constexpr double ERROR_PAUSE_S = 0.1;  // after an unexpected failure, before a new pass
}  // namespace

struct LogicThread::Worker : Thread {
  Worker(std::string name, std::function<void()> body)
      : Thread(std::move(name)), body_(std::move(body)) {}
  void run() override { body_(); }
  std::function<void()> body_;
};

LogicThread::LogicThread(SharedState& shared, SerialThread& serial_thread,
                         PacketBuffer& rx_pkt_buf, Queue<UiEvent>& ui_event_queue,
                         Settings& settings, RenderLink& render_thread,
                         Queue<UiMainOp>& ui_main_queue)
    : LogicThread(std::make_unique<SerialThreadLink>(serial_thread), shared, rx_pkt_buf,
                  ui_event_queue, settings, render_thread, ui_main_queue, steady_clock()) {}

LogicThread::LogicThread(SharedState& shared, SerialLink& serial_link, PacketBuffer& rx_pkt_buf,
                         Queue<UiEvent>& ui_event_queue, Settings& settings,
                         RenderLink& render_thread, Queue<UiMainOp>& ui_main_queue, Clock& clock)
    : Thread("LogicThread"),
      _shared(shared),
      _serial(serial_link),
      _rx(rx_pkt_buf),
      _ui_q(ui_event_queue),
      _settings(settings),
      _render(render_thread),
      _ui_main_q(ui_main_queue),
      _clock(clock) {
  _hook_stream_wakes();
}

LogicThread::LogicThread(std::unique_ptr<SerialLink> owned_link, SharedState& shared,
                         PacketBuffer& rx_pkt_buf, Queue<UiEvent>& ui_event_queue,
                         Settings& settings, RenderLink& render_thread,
                         Queue<UiMainOp>& ui_main_queue, Clock& clock)
    : Thread("LogicThread"),
      _shared(shared),
      _serial(*owned_link),
      _rx(rx_pkt_buf),
      _ui_q(ui_event_queue),
      _settings(settings),
      _render(render_thread),
      _ui_main_q(ui_main_queue),
      _clock(clock),
      owned_serial_(std::move(owned_link)) {
  _hook_stream_wakes();
}

void LogicThread::_hook_stream_wakes() {
  // A queued user event must not wait for the stream loop's next deadline.
  _ui_q.set_notify([this] { _rx.wake_stream_waiter(); });
}

LogicThread::~LogicThread() {
  // The thread and its workers use this object: give them a moment to end before the
  // members go away. A worker still blocked after that is abandoned, as at process end.
  _publish_gate->close();
  _ui_q.set_notify({});
  stop();
  join(5.0);
  std::lock_guard<std::mutex> g(workers_lock_);
  for (auto& w : workers_) w->join(1.0);
  stop_update_workers(5.0);
}

void LogicThread::stop() {
  _quit.set();
  _rx.wake_stream_waiter();
}

void LogicThread::_dbg(const std::string& line) const {
  if (debug_sink_) {
    debug_sink_(line);
    return;
  }
  if (entry::_debug.load(std::memory_order_relaxed)) write_debug_line(line);
}

void LogicThread::set_debug_sink(std::function<void(const std::string&)> sink) {
  debug_sink_ = std::move(sink);
}

void LogicThread::_start_worker(const std::string& name, std::function<void()> body) {
  std::lock_guard<std::mutex> g(workers_lock_);
  std::erase_if(workers_, [](const std::unique_ptr<Worker>& w) { return !w->is_alive(); });
  // A worker's failure becomes a status line, never a dead thread with no word.
  auto guarded = [this, name, body = std::move(body)] {
    try {
      body();
    } catch (const std::exception& e) {
      _dbg("[Logic] " + name + " failed: " + e.what());
      _set_status(name + " failed: " + e.what(), {220, 80, 80}, 5.0);
    } catch (...) {
      _dbg("[Logic] " + name + " failed");
      _set_status(name + " failed.", {220, 80, 80}, 5.0);
    }
  };
  workers_.push_back(std::make_unique<Worker>(name, std::move(guarded)));
  workers_.back()->start();
}

// ---------------------------------------------------------------- the state machine

void LogicThread::run() {
  while (!_quit.is_set()) {
    try {
      _settle_port_change();
      _reset_state();
      _set_neg_state("WAITING_PORT");
      while (!_quit.is_set() && !_serial.wait_connected(PORT_WAIT_S))
        _drain_ui_events_preconnect();
      if (_quit.is_set()) return;

      if (!_wait_for_valid_packet()) continue;

      while (_serial.is_connected() && !_quit.is_set()) {
        _set_neg_state("INIT");
        const bool normal = _run_init_sequence();
        if (normal && _fw_check_on_connect) {
          _start_fw_update_check();
          _fw_check_on_connect = false;
        }
        if (normal && ENABLE_BAUD_NEGOTIATION) {
          _set_neg_state("BAUD_NEG");
          _run_baud_negotiation();
        }
        _set_neg_state("STREAMING");
        const std::string stream_result = _run_stream_mode();
        if (stream_result != "reinit") break;

        _dbg("[Logic] Re-init requested \u2013 reverting baud and resetting mode state");
        _serial.set_baud(BASE_BAUD);
        _reset_for_reinit();
      }
      _set_neg_state(_serial.is_connected() ? "CONNECTING" : "DISCONNECTED");
    } catch (const std::exception& e) {
      // A step failed in a way it did not expect: start over from a clean state rather
      // than leave the adapter without its conversation.
      _dbg(std::string("[Logic] Unexpected error: ") + e.what());
      _clock.sleep_s(ERROR_PAUSE_S);
    } catch (...) {
      _dbg("[Logic] Unexpected error");
      _clock.sleep_s(ERROR_PAUSE_S);
    }
  }
}

bool LogicThread::_wait_for_valid_packet() {
  _set_neg_state("CONNECTING");
  _clear_device_runtime_state();
  _shared.with_lock([](SharedState& s) {
    s.last_valid_pkt_ns = 0;
    s.last_stream_pkt_ns = 0;
  });
  while (!_quit.is_set()) {
    if (!_serial.is_connected()) return false;
    _drain_ui_events_preconnect();
    // The user chose another port meanwhile: what arrives now is still the old one's.
    if (port_change_pending_) return false;
    const std::int64_t last_valid = _shared.with_lock([](SharedState& s) { return s.last_valid_pkt_ns; });
    if (last_valid > 0) {
      const std::int64_t now = _clock.now_ns();
      _shared.with_lock([now](SharedState& s) {
        s.connecting = false;
        s.connected = true;
        s.connected_since_ns = now;
      });
      return true;
    }
    _clock.sleep_s(FRAME_POLL_S);
  }
  return false;
}

namespace {

// What every reset forgets of the adapter: its mode, identity and capabilities, and the
// timing of the connection.
void forget_device(SharedState& s) {
  s.normal_mode = false;
  s.device_supports_cmds = false;
  s.cap_has_menu = false;
  s.cap_has_vpak = false;
  s.cap_has_n64pak = false;
  s.device_name.clear();
  s.device_version.clear();
  s.output_types.clear();
  s.input_types.clear();
  s.connected_since_ns = 0;
  s.rx_stream_pps = 0.0;
}

// The menu combination, which a re-initialisation on the same port keeps.
void forget_menu_combo(SharedState& s) {
  s.cap_has_menu_combo = false;
  s.menu_combo.reset();
  s.menu_combo_save_result.reset();
}

}  // namespace

void LogicThread::_reset_state() {
  _shared.with_lock([](SharedState& s) {
    forget_device(s);
    forget_menu_combo(s);
    s.connected = false;
    s.connecting = false;
    s.baud_rate = BASE_BAUD;
    s.menu_pixels.reset();
    s.menu_open = false;
    s.px_shadow.reset();
    s.last_valid_pkt_ns = 0;
    s.last_stream_pkt_ns = 0;
    s.dbg_consec_nacks = 0;
    s.unexpected_legacy_pkt = false;
  });
}

void LogicThread::_clear_device_runtime_state() {
  _shared.with_lock([](SharedState& s) {
    forget_device(s);
    forget_menu_combo(s);
    s.connected = false;
    s.connecting = true;
    s.last_stream_pkt_ns = 0;
    s.fw_update_info.reset();
  });
}

void LogicThread::_reset_for_reinit() {
  _shared.with_lock([](SharedState& s) {
    forget_device(s);
    s.baud_rate = BASE_BAUD;
    s.dbg_consec_nacks = 0;
    s.unexpected_legacy_pkt = false;
  });
}

void LogicThread::_set_neg_state(const std::string& state) {
  _shared.with_lock([&state](SharedState& s) { s.dbg_neg_state = state; });
  if (on_state_change) on_state_change(state);
}

}  // namespace tavrel
