// The logic thread end to end: the real serial thread and packet buffer on a
// pseudo-terminal, with the simulated adapter answering as a device would.

#include <algorithm>

#include "logic/pty_chain.h"

namespace tavrel::testing {
namespace {

class OverPty : public ::testing::Test, public PtyChain {
 public:
  OverPty() {
    logic.set_debug_sink([this](const std::string& line) {
      std::lock_guard<std::mutex> g(debug_m);
      debug_lines.push_back(line);
    });
  }
  // The debug sink writes into members that go before the chain does.
  ~OverPty() override {
    logic.stop();
    logic.join(10.0);
  }

  std::optional<StatusMessage> status() {
    return locked([](SharedState& s) { return s.status; });
  }
  int debug_count(const std::string& line) {
    std::lock_guard<std::mutex> g(debug_m);
    int n = 0;
    for (const auto& l : debug_lines) n += (l == line);
    return n;
  }

  // Records every state the logic thread enters; before start().
  void record_states() {
    logic.on_state_change = [this](const std::string& st) {
      std::lock_guard<std::mutex> g(debug_m);
      state_log.push_back(st);
    };
  }
  std::vector<std::string> states() {
    std::lock_guard<std::mutex> g(debug_m);
    return state_log;
  }

  std::mutex debug_m;
  std::vector<std::string> debug_lines;
  std::vector<std::string> state_log;
};

TEST_F(OverPty, InitialisesTheAdapterAndStoresItsIdentity) {
  start();
  ASSERT_TRUE(streaming_v2());
  locked([](SharedState& s) {
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.device_name, "Tavrel Sim Adapter");
    EXPECT_EQ(s.device_version, "1.10.0");
    EXPECT_EQ(s.output_types, "N64:1,GC:1");
    EXPECT_EQ(s.input_types, "N64:1,GC:1,WCC:1");
    EXPECT_EQ(s.screen_w, 128);
    EXPECT_EQ(s.screen_h, 64);
    EXPECT_TRUE(s.cap_has_menu);
    EXPECT_TRUE(s.cap_has_vpak);
    EXPECT_FALSE(s.cap_has_n64pak);
    EXPECT_TRUE(s.cap_has_menu_combo);
    return 0;
  });
  // The V2 stream reaches the shared state.
  EXPECT_TRUE(eventually([&] {
    return locked([](SharedState& s) { return s.ctrl_type == "gamecube" && s.ctrl_packet && (*s.ctrl_packet)[7] == '1'; });
  }));
  EXPECT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.rx_stream_pps > 10.0; }); }));
  EXPECT_EQ(device.count("SetStreamModeV2"), 1);
}

TEST_F(OverPty, MenuCommandsAndCombinationReachTheAdapter) {
  start();
  ASSERT_TRUE(streaming_v2());
  ui_q.put(UiEvent{"cmd", Json::array({"MenuOpen"})});
  ui_q.put(UiEvent{"menu_combo_save", Json::array({Json{{"GC", {"Zl", "Zr"}}}})});
  ASSERT_TRUE(device.wait_for("SetMenuCombo"));
  EXPECT_TRUE(device.wait_for("MenuOpen"));
  EXPECT_EQ(device.stored_menu_combo(), "GC:ZlZr");
  EXPECT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.menu_combo_save_result == "ok"; }); }));
}

TEST_F(OverPty, RefusalsAreNeverStoredAsIdentity) {
  device.refuse("GetDevice");
  device.set_rule("GetOutputTypes", {sim::ReplyKind::not_ready, {}, -1});
  device.refuse("HasVirtualPak");
  start();
  ASSERT_TRUE(streaming_v2());
  locked([](SharedState& s) {
    EXPECT_EQ(s.device_name, "");
    EXPECT_EQ(s.output_types, "");
    EXPECT_EQ(s.device_version, "1.10.0");
    EXPECT_FALSE(s.cap_has_vpak);
    return 0;
  });
}

TEST_F(OverPty, SilentAdapterStaysInLegacyStreaming) {
  record_states();
  device.silence("SetStreamModeV2");
  start();
  ASSERT_TRUE(eventually([&] { return state() == "STREAMING"; }));
  // Each try gives up after its time-out, whether or not the adapter has read it yet.
  EXPECT_TRUE(eventually([&] { return device.count("SetStreamModeV2") == 3; }));
  EXPECT_EQ(debug_count("[Logic] SetStreamModeV2 timed out \u2013 falling back to legacy mode"), 1);
  EXPECT_FALSE(locked([](SharedState& s) { return s.normal_mode || s.device_supports_cmds; }));
  // Legacy controller frames still drive the display, and keep the watchdog quiet: the
  // logic thread is still streaming, in its first stream, after its clock has gone 2.5 s
  // past the start of it (the watchdog allows 2 s without a valid frame).
  EXPECT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.ctrl_type == "gamecube"; }); }));
  logic_clock.count_reads_from(monotonic_ns() + 2'500'000'000LL);
  ASSERT_TRUE(eventually([&] { return logic_clock.reads_from() >= 10 || state() != "STREAMING"; }, 30.0));
  EXPECT_EQ(state(), "STREAMING");
  EXPECT_EQ(debug_count("[Logic] No valid packets for >2s; returning to CONNECTING state"), 0);
  const auto st = states();
  ASSERT_FALSE(st.empty());
  EXPECT_EQ(st.back(), "STREAMING");
  EXPECT_EQ(std::count(st.begin(), st.end(), "STREAMING"), 1);
  EXPECT_EQ(device.words().size(), 3u);  // nothing else was asked
}

TEST_F(OverPty, RestartedAdapterIsInitialisedAgain) {
  start();
  ASSERT_TRUE(streaming_v2());
  device.restart();  // back to legacy frames, as after a power cycle
  ASSERT_TRUE(device.wait_for("SetStreamModeV2", 2));
  EXPECT_TRUE(streaming_v2());
  EXPECT_TRUE(device.v2_mode());
  EXPECT_EQ(debug_count("[Logic] Unexpected legacy packet in normal mode \u2013 triggering re-init"), 1);
  EXPECT_TRUE(locked([](SharedState& s) { return s.connected; }));
}

TEST_F(OverPty, WatchdogFiresAfterTwoSecondsWithoutValidPackets) {
  start();
  ASSERT_TRUE(streaming_v2());
  device.set_mute(true);
  device.stop_stream();
  // Not before 2 s of silence after the last valid packet, whenever a loaded machine let
  // that packet through.
  std::int64_t last_valid_ns = 0;
  std::int64_t fired_ns = 0;
  ASSERT_TRUE(eventually([&] {
    const auto [st, last] = locked([](SharedState& s) { return std::make_pair(s.dbg_neg_state, s.last_valid_pkt_ns); });
    if (st != "CONNECTING") {
      if (last != 0) last_valid_ns = last;
      return false;
    }
    fired_ns = monotonic_ns();
    return true;
  }));
  ASSERT_NE(last_valid_ns, 0);
  EXPECT_GE(fired_ns - last_valid_ns, 2'000'000'000LL);
  EXPECT_EQ(debug_count("[Logic] No valid packets for >2s; returning to CONNECTING state"), 1);
  locked([](SharedState& s) {
    EXPECT_TRUE(s.connecting);
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.device_name, "");
    return 0;
  });
  // The adapter comes back: it is taken up again on the same port.
  device.set_mute(false);
  device.restart();
  device.start_stream(100.0, gc_payload(), legacy_gc_data());
  ASSERT_TRUE(device.wait_for("SetStreamModeV2", 2));
  EXPECT_TRUE(streaming_v2());
}

TEST_F(OverPty, ClosingThePortEndsTheStreamAndWaits) {
  start();
  ASSERT_TRUE(streaming_v2());
  ui_q.put(UiEvent{"close_port", Json::array()});
  ASSERT_TRUE(eventually([&] { return state() == "WAITING_PORT"; }));
  EXPECT_TRUE(eventually([&] { return !serial.is_connected(); }));
  EXPECT_EQ(status()->text, "Port closed.");
  locked([](SharedState& s) {
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.device_name, "");
    return 0;
  });
}

TEST_F(OverPty, HangUpIsNoticedWhileStreaming) {
  start();
  ASSERT_TRUE(streaming_v2());
  device.stop_stream();
  sim.hang_up();
  EXPECT_TRUE(eventually([&] {
    const std::string st = state();
    return st == "WAITING_PORT" || st == "DISCONNECTED";
  }));
  EXPECT_FALSE(locked([](SharedState& s) { return s.connected; }));
}

// The simulated device may be replaced while commands keep arriving: a command being
// handled at that moment must not outlive the device that handles it.
TEST(SimDeviceLifetime, DeviceCanGoAwayWhileCommandsArrive) {
  sim::SimAdapter sim;
  SharedState shared;
  PacketBuffer rx{16};
  Queue<Bytes> tx_q;
  SerialThread serial(shared, rx, tx_q);
  serial.start();
  serial.set_port(sim.port_path());
  ASSERT_TRUE(eventually([&] { return serial.is_connected(); }));
  std::atomic<bool> done{false};
  std::thread sender([&] {
    std::uint16_t id = 0;
    while (!done) {
      serial.send_raw(protocol::build_cmd_frame(++id, protocol::CMD_GET_DEVICE));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    auto device = std::make_unique<sim::SimDevice>(sim);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answered += device->count("GetDevice") > 0;
  }
  done = true;
  sender.join();
  serial.stop();
  serial.join(5.0);
  EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace tavrel::testing
