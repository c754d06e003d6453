// The stream loop on a fake clock: stream intake, restart check, one event per tick,
// the watchdog, the packet-rate window and the payload statistics.

#include "link/link_test_util.h"
#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

Bytes gc_report() { return Bytes{'c', 'G', 'C', ':', 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0, 0}; }

class StreamLoop : public LogicFixture {
 protected:
  StreamLoop() {
    link.connected = true;
    link.on_is_connected = [this] {
      ++pass;
      if (pass_hook) pass_hook(pass);
      if (end_at_pass && pass >= end_at_pass) link.connected = false;
    };
  }
  void push_stream(const Bytes& payload) { rx.push(protocol::Packet{protocol::PKT_STREAM, 0, payload}); }
  std::string run_loop() {
    entry_ns = clock.now_ns();
    return logic->_run_stream_mode();
  }

  int pass = 0;
  int end_at_pass = 0;  // the port "closes" at the top of this pass
  std::function<void(int)> pass_hook;
  std::int64_t entry_ns = 0;
};

TEST_F(StreamLoop, StopRequestEndsAtOnceWithoutTakingPackets) {
  push_stream(gc_report());
  logic->stop();
  EXPECT_EQ(run_loop(), "disconnected");
  EXPECT_EQ(rx.size(), 1u);
  EXPECT_FALSE(debug_has_prefix("[Stream Summary]"));
}

TEST_F(StreamLoop, PortLossPrintsTheSummaryOnce) {
  push_stream(gc_report());
  end_at_pass = 2;
  EXPECT_EQ(run_loop(), "disconnected");
  const auto lines = debug();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "[Stream Summary]");
  EXPECT_EQ(lines[lines.size() - 2], "  cGC: count=1 min=12 max=12 mean=12.0 median=12");
  EXPECT_EQ(lines[lines.size() - 1], "[Logic] Serial port disconnected");
  EXPECT_TRUE(logic->_stream_samples.empty());

  link.connected = true;
  pass = 0;
  EXPECT_EQ(run_loop(), "disconnected");
  EXPECT_EQ(debug_count("[Stream Summary] (no samples)"), 1);
}

TEST_F(StreamLoop, SamplesAreKeyedByPayloadPrefix) {
  push_stream(gc_report());
  push_stream(bytes_of(":abc"));
  push_stream(Bytes{0x01, 0x02, 0xff});
  push_stream(Bytes(20, 0xab));
  push_stream(Bytes{'S', 0xe9, ':', 1});
  end_at_pass = 2;
  run_loop();
  EXPECT_EQ(debug_count("  cGC: count=1 min=12 max=12 mean=12.0 median=12"), 1);
  EXPECT_EQ(debug_count("  : count=1 min=4 max=4 mean=4.0 median=4"), 1);
  EXPECT_EQ(debug_count("  0102ff: count=1 min=3 max=3 mean=3.0 median=3"), 1);
  std::string hex16;
  for (int i = 0; i < 16; ++i) hex16 += "ab";
  EXPECT_EQ(debug_count("  " + hex16 + ": count=1 min=20 max=20 mean=20.0 median=20"), 1);
  EXPECT_EQ(debug_count("  S\xEF\xBF\xBD: count=1 min=4 max=4 mean=4.0 median=4"), 1);
}

TEST_F(StreamLoop, PrefixesBeyondTheCapShareOneEntry) {
  // An adapter that sends a new prefix in every payload does not grow the statistics.
  const std::size_t cap = LogicThread::STREAM_SUMMARY_MAX_PREFIXES;
  std::vector<Bytes> payloads;
  for (std::size_t i = 0; i < cap + 8; ++i) {
    std::string prefix(1, 'P');
    prefix += std::to_string(100 + i);
    prefix += ':';
    payloads.push_back(bytes_of(prefix));
  }
  payloads.push_back(bytes_of("P100:x"));  // a prefix already kept still has its own entry
  // A few packets before each pass, fewer than the received-packet buffer holds.
  std::size_t next = 0;
  pass_hook = [&](int) {
    for (int k = 0; k < 8 && next < payloads.size(); ++k) push_stream(payloads[next++]);
    if (next == payloads.size() && end_at_pass == 0) end_at_pass = pass + 2;
    if (end_at_pass && pass == end_at_pass) {
      EXPECT_EQ(logic->_stream_samples.size(), cap + 1);
    }
  };
  run_loop();
  ASSERT_EQ(next, payloads.size());
  EXPECT_EQ(debug_count("  P100: count=2 min=5 max=6 mean=5.5 median=5.5"), 1);
  EXPECT_EQ(debug_count("  (other prefixes): count=8 min=5 max=5 mean=5.0 median=5.0"), 1);
  int own = 0;
  for (const auto& line : debug()) own += line.rfind("  P", 0) == 0 ? 1 : 0;
  EXPECT_EQ(own, static_cast<int>(cap));
}

TEST_F(StreamLoop, SummaryStatisticsOfSeveralSizes) {
  for (std::size_t n : {4u, 10u, 7u, 5u}) {
    Bytes p = bytes_of("ScreenD8:");
    p.resize(p.size() + n, 0);
    push_stream(p);
  }
  end_at_pass = 2;
  run_loop();
  EXPECT_EQ(debug_count("  ScreenD8: count=4 min=13 max=19 mean=15.5 median=15.0"), 1);
}

TEST_F(StreamLoop, AllWaitingPacketsAreTakenInOnePass) {
  for (int i = 0; i < 10; ++i) push_stream(gc_report());
  std::size_t left_at_pass2 = 99;
  pass_hook = [&](int p) {
    if (p == 2) left_at_pass2 = rx.size();
  };
  end_at_pass = 2;
  run_loop();
  EXPECT_EQ(left_at_pass2, 0u);
  EXPECT_EQ(locked([](SharedState& s) { return s.ctrl_type; }), "gamecube");
  EXPECT_EQ(logic->_stream_samples.size(), 0u);  // printed and cleared by the port loss
}

TEST_F(StreamLoop, LegacyFlagWithoutNormalModeIsOnlyCleared) {
  locked([](SharedState& s) { return s.unexpected_legacy_pkt = true; });
  end_at_pass = 3;
  EXPECT_EQ(run_loop(), "disconnected");
  EXPECT_FALSE(locked([](SharedState& s) { return s.unexpected_legacy_pkt; }));
}

TEST_F(StreamLoop, LegacyDataInNormalModeAsksForReinitBeforeAnyEvent) {
  locked([](SharedState& s) {
    s.normal_mode = s.device_supports_cmds = true;
    s.unexpected_legacy_pkt = true;
    return 0;
  });
  clock.advance_s(1.0);
  put("about");
  EXPECT_EQ(run_loop(), "reinit");
  EXPECT_EQ(ui_q.size(), 1u);
  EXPECT_EQ(debug_count("[Logic] Unexpected legacy packet in normal mode \u2013 triggering re-init"), 1);
  const auto st = status();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->text, "Device restarted \u2013 re-initialising\u2026");
  EXPECT_EQ(st->color, (Rgb{220, 200, 120}));
  EXPECT_EQ(st->expiry_ns, clock.now_ns() + 3'000'000'000);
}

TEST_F(StreamLoop, WatchdogFiresTwoSecondsAfterTheLastValidFrame) {
  locked([this](SharedState& s) {
    s.normal_mode = true;
    s.baud_rate = 1000000;  // the watchdog puts the line back at the base rate
    s.last_valid_pkt_ns = clock.now_ns();
    return 0;
  });
  const std::int64_t last_valid = clock.now_ns();
  link.set_responder([](const SentCommand&) { return std::optional<Bytes>(); });
  EXPECT_EQ(run_loop(), "reconnect");
  EXPECT_GE(clock.now_ns() - last_valid, 2'000'000'000);
  EXPECT_LT(clock.now_ns() - last_valid, 2'020'000'000);
  EXPECT_EQ(link.bauds().back(), 115200);
  locked([](SharedState& s) {
    EXPECT_EQ(s.baud_rate, 115200);
    EXPECT_TRUE(s.connecting);
    EXPECT_FALSE(s.normal_mode);
    return 0;
  });
  const auto st = status();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->text, "Waiting for device...");
  EXPECT_EQ(debug_count("[Logic] No valid packets for >2s; returning to CONNECTING state"), 1);
}

TEST_F(StreamLoop, WatchdogIsOffWhileLegacyTextIsLive) {
  locked([this](SharedState& s) {
    s.legacy_ascii_live = true;
    s.last_valid_pkt_ns = clock.now_ns();
    return 0;
  });
  pass_hook = [&](int) {
    if (clock.now_ns() - entry_ns > 10'000'000'000LL) link.connected = false;
  };
  EXPECT_EQ(run_loop(), "disconnected");

  // Once the text is no longer the live source, silence ends the stream.
  link.connected = true;
  pass_hook = nullptr;
  locked([this](SharedState& s) {
    s.legacy_ascii_live = false;
    s.last_valid_pkt_ns = clock.now_ns();
    return 0;
  });
  EXPECT_EQ(run_loop(), "reconnect");
}

TEST_F(StreamLoop, WatchdogWaitsForAFirstValidFrame) {
  locked([](SharedState& s) { return s.normal_mode = true; });  // last_valid_pkt_ns stays 0
  pass_hook = [&](int) {
    if (clock.now_ns() - entry_ns > 5'000'000'000LL) link.connected = false;
  };
  EXPECT_EQ(run_loop(), "disconnected");
}

TEST_F(StreamLoop, PacketRateOfAWindowThatClosesAfterOneAndAHalfSeconds) {
  // 300 packets, 15 per pass (the buffer holds 16), take no time; then the clock jumps
  // so that the window closes 1.5 s after it opened.
  pass_hook = [&](int p) {
    if (p <= 20) {
      for (int i = 0; i < 15; ++i) push_stream(gc_report());
    } else if (p == 21) {
      clock.set_ns(entry_ns + 1'500'000'000);
    }
  };
  end_at_pass = 22;
  run_loop();
  // 300 packets over the window as long as it really was (1.5 s, plus the fake clock's
  // millisecond step of this pass's wait), not over the nominal second.
  EXPECT_NEAR(locked([](SharedState& s) { return s.rx_stream_pps; }), 200.0, 0.5);
}

TEST_F(StreamLoop, SilentSecondsPublishAZeroRate) {
  locked([](SharedState& s) { return s.rx_stream_pps = 42.0; });
  std::vector<std::pair<std::int64_t, double>> rates;  // (time, rate) at each pass
  pass_hook = [&](int) {
    rates.emplace_back(clock.now_ns() - entry_ns, locked([](SharedState& s) { return s.rx_stream_pps; }));
    if (clock.now_ns() - entry_ns > 2'500'000'000LL) link.connected = false;
  };
  run_loop();
  EXPECT_EQ(rates.back().second, 0.0);
  // The first window closes after one second, not before.
  for (const auto& [t, rate] : rates) {
    if (t < 1'000'000'000) {
      EXPECT_EQ(rate, 42.0) << "at " << t << " ns";
    }
  }
}

TEST_F(StreamLoop, OneEventPerTickTenMillisecondsApart) {
  put("reset_counters");
  put("about");
  std::vector<std::pair<std::int64_t, std::size_t>> seen;  // (time, events left) at each pass
  pass_hook = [&](int) { seen.emplace_back(clock.now_ns() - entry_ns, ui_q.size()); };
  end_at_pass = 8;
  run_loop();
  // A pass waits for packets until its next deadline: with events queued, the next tick.
  // The first tick is due 10 ms after the start.
  std::vector<std::int64_t> taken;  // start of the pass after the one that took an event
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i].second < seen[i - 1].second) taken.push_back(seen[i].first);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], 10'000'000);
  EXPECT_EQ(taken[1] - taken[0], 10'000'000);
  EXPECT_TRUE(render.take_reset_request());
  ASSERT_TRUE(ui_main_q.try_get().has_value());  // show_about, after the reset
}

// On the real clock, where a wait sleeps until it is woken or its time is up.
TEST_F(StreamLoop, AnIdleLinkSleepsUntilTheNextDeadline) {
  PacketBuffer real_rx;
  ScriptedLink real_link(real_rx, steady_clock());
  Queue<UiEvent> q;
  LogicThread t(shared, real_link, real_rx, q, *settings, render, ui_main_q, steady_clock());
  std::vector<std::int64_t> passes;
  real_link.connected = true;
  real_link.on_is_connected = [&] {
    passes.push_back(monotonic_ns());
    if (passes.size() == 3) real_link.connected = false;
  };
  const std::int64_t entry = monotonic_ns();
  EXPECT_EQ(t._run_stream_mode(), "disconnected");
  // The first pass only looks; the second sleeps until the packet-rate window closes,
  // as nothing else is due (no event queued, no valid packet for the watchdog yet).
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_GE(passes[2] - entry, 1'000'000'000);
}

TEST_F(StreamLoop, UserEventsAndStopWakeTheStreamWait) {
  PacketBuffer real_rx;
  ScriptedLink real_link(real_rx, steady_clock());
  Queue<UiEvent> q;
  LogicThread t(shared, real_link, real_rx, q, *settings, render, ui_main_q, steady_clock());
  q.put(UiEvent{"reset_counters", Json::array()});
  EXPECT_TRUE(test::stream_wait_is_woken(real_rx)) << "a queued user event";
  t.stop();
  EXPECT_TRUE(test::stream_wait_is_woken(real_rx)) << "a stop";
}

TEST_F(StreamLoop, NoKeepaliveAtTheBaseRate) {
  pass_hook = [&](int) {
    if (clock.now_ns() - entry_ns > 1'000'000'000LL) link.connected = false;
  };
  run_loop();
  EXPECT_TRUE(link.sent().empty());
}

}  // namespace
}  // namespace tavrel::testing
