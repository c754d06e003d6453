#pragma once
// The logic thread on the real serial thread and packet buffer, over a pseudo-terminal
// that the simulated adapter answers as a device would.

#include <string>
#include <utility>

#include "link/serial_thread.h"
#include "logic/logic_test_support.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"

namespace tavrel::testing {

// A GameCube report with the A button held, as a v2 payload and as legacy frame data.
inline Bytes gc_payload() { return Bytes{'c', 'G', 'C', ':', 0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0, 0}; }
inline Bytes legacy_gc_data() { return Bytes{0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0, 0}; }

class PtyChain {
 public:
  PtyChain()
      : settings((dir.path() / "settings.json").string()),
        device(sim),
        serial(shared, rx, tx_q),
        logic(shared, serial, rx, ui_q, settings, render, ui_main_q) {}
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
  Queue<UiEvent> ui_q;
  Queue<UiMainOp> ui_main_q;
  RecordingRender render;
  LogicThread logic;
};

}  // namespace tavrel::testing
