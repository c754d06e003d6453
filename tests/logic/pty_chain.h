#pragma once
// The logic thread on the real serial thread and packet buffer, over a pseudo-terminal
// that the simulated adapter answers as a device would.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "link/serial_thread.h"
#include "logic/logic_links.h"
#include "logic/logic_test_support.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"

namespace tavrel::testing {

// A GameCube report with the A button held, as a v2 payload and as legacy frame data.
inline Bytes gc_payload() { return Bytes{'c', 'G', 'C', ':', 0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0, 0}; }
inline Bytes legacy_gc_data() { return Bytes{0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0, 0}; }

// The real clock, watched: a test can tell how far the logic thread has seen time go
// (its watchdog and time-outs read this clock), and so wait for that rather than sleep.
class WatchedClock final : public Clock {
 public:
  std::int64_t now_ns() const override {
    const std::int64_t t = steady_clock().now_ns();
    if (t >= from_ns_.load()) ++reads_from_;
    return t;
  }
  void sleep_s(double seconds) override { steady_clock().sleep_s(seconds); }
  // Starts counting the reads that return `t_ns` or later.
  void count_reads_from(std::int64_t t_ns) {
    reads_from_ = 0;
    from_ns_ = t_ns;
  }
  int reads_from() const { return reads_from_.load(); }

 private:
  std::atomic<std::int64_t> from_ns_{INT64_MAX};
  mutable std::atomic<int> reads_from_{0};
};

class PtyChain {
 public:
  PtyChain()
      : settings((dir.path() / "settings.json").string()),
        device(sim),
        serial(shared, rx, tx_q),
        serial_link(serial),
        logic(shared, serial_link, rx, ui_q, settings, render, ui_main_q, logic_clock) {}
  ~PtyChain() {
    logic.stop();
    logic.join(10.0);
    device.stop_stream();
  }

  // The adapter streams as it does after power-up: legacy frames until told otherwise.
  void start(double rate_hz = 100.0) {
    device.start_stream(rate_hz, gc_payload(), legacy_gc_data());
    serial.start();
    serial.set_port(sim.port_path());
    shared.with_lock([this](SharedState& s) { s.port_name = sim.port_path(); });
    logic.start();
  }
  template <typename Fn>
  auto locked(Fn&& fn) {
    return shared.with_lock(std::forward<Fn>(fn));
  }
  std::string state() {
    return locked([](SharedState& s) { return s.dbg_neg_state; });
  }
  bool streaming_v2(double timeout_s = 10.0) {
    return eventually(
        [&] {
          return locked([](SharedState& s) {
            return s.dbg_neg_state == "STREAMING" && s.device_supports_cmds && s.normal_mode;
          });
        },
        timeout_s);
  }

  TempDir dir;
  Settings settings;
  sim::SimAdapter sim;
  sim::SimDevice device;
  SharedState shared;
  PacketBuffer rx{16};
  Queue<Bytes> tx_q;
  SerialThread serial;
  SerialThreadLink serial_link;
  WatchedClock logic_clock;
  Queue<UiEvent> ui_q;
  Queue<UiMainOp> ui_main_q;
  RecordingRender render;
  LogicThread logic;
};

}  // namespace tavrel::testing
