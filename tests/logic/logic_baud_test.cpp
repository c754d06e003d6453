// The baud negotiation and the supervision of a raised line rate. Switched off as the
// program ships; exercised here as it would run when switched on.

#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

// Fixture for line-rate tests: it scripts the adapter's answers to SetBaud, timestamps every
// command the link sends, and reads back both the offers made and the rate held in the shared
// state.
class LineRate : public LogicFixture {
 public:
  // SetBaud answered by `acks` in turn (true: acknowledged, false: refused).
  void set_baud_answers(std::vector<bool> acks) {
    // The answer counter lives behind a shared_ptr, so every copy of this lambda the link keeps
    // shares one count. Each SetBaud takes the next entry of acks, and every other word is
    // answered "OK:" plus its word. Each command's send time is appended to times in send order.
    link.set_responder([this, acks, n = std::make_shared<std::size_t>(0)](const SentCommand& c) -> std::optional<Bytes> {
      times.push_back(clock.now_ns());
      if (c.word != "SetBaud") return bytes_of("OK:" + c.word);
      // Past the end of acks every SetBaud is refused. With acks {false, true}, the first offer is
      // refused, the second acknowledged and a third refused.
      const bool ok = *n < acks.size() && acks[*n];
      ++*n;
      return bytes_of(ok ? "OK:SetBaud" : "?:SetBaud");
    });
  }
  // Parameter bytes of each SetBaud sent so far, in send order; other words are skipped.
  std::vector<Bytes> setbaud_params() {
    std::vector<Bytes> out;
    for (const auto& c : link.sent())
      if (c.word == "SetBaud") out.push_back(c.params);
    return out;
  }
  // Rate currently held in the shared state, read under its lock.
  int baud() { return locked([](SharedState& s) { return s.baud_rate; }); }
  std::vector<std::int64_t> times;
};

// Parameter bytes the tests expect on a SetBaud offering 1000000 and 115200 respectively.
const Bytes k1M{0x00, 0x0F, 0x42, 0x40};
const Bytes k115200{0x00, 0x01, 0xC2, 0x00};

TEST_F(LineRate, ForceLowBaudSkipsTheNegotiation) {
  // With force_low_baud set, the negotiation sends nothing, not even for its default rate
  // sequence, and settles on 115200.
  settings->set("force_low_baud", 1);
  set_baud_answers({true});
  logic->_run_baud_negotiation();
  EXPECT_TRUE(link.sent().empty());
  EXPECT_EQ(baud(), 115200);
  EXPECT_EQ(debug_count("[Logic] force_low_baud \u2013 skipping baud negotiation"), 1);
}

TEST_F(LineRate, FirstAcknowledgedRateWins) {
  set_baud_answers({true});
  const int rates[] = {1000000, 2000000};
  // Only 1000000 is offered: once it is acknowledged, 2000000 is never tried, and the port is
  // switched once, to the acknowledged rate.
  logic->_run_baud_negotiation(rates);
  EXPECT_EQ(setbaud_params(), std::vector<Bytes>{k1M});
  EXPECT_EQ(link.bauds(), std::vector<int>{1000000});
  EXPECT_EQ(baud(), 1000000);
  EXPECT_EQ(debug_count("[Logic] First ACKed baud: 1000000"), 1);
}

TEST_F(LineRate, RefusedRatesFallBackToTheBaseRate) {
  set_baud_answers({false, false});
  const int rates[] = {1000000, 2000000};
  // Both offers are refused, so both rates are sent, and afterwards the port is set only to the
  // base rate.
  logic->_run_baud_negotiation(rates);
  EXPECT_EQ(setbaud_params().size(), 2u);
  EXPECT_EQ(link.bauds(), std::vector<int>{115200});
  EXPECT_EQ(debug_count("[Logic] Baud 1000000 not ACKed \u2013 trying next"), 1);
  EXPECT_EQ(debug_count("[Logic] Baud negotiation failed \u2013 using 115200"), 1);
}

TEST_F(LineRate, EmptySequenceSendsNothing) {
  // An empty sequence takes the failure path without sending anything: the port still ends at
  // 115200 and the failure line is logged.
  logic->_run_baud_negotiation(std::span<const int>{});
  EXPECT_TRUE(link.sent().empty());
  EXPECT_EQ(link.bauds(), std::vector<int>{115200});
  EXPECT_EQ(debug_count("[Logic] Baud negotiation failed \u2013 using 115200"), 1);
}

// One supervision case: the starting rate and error counters, the SetBaud answers to script, the
// offers expected, the rate left in the shared state and the rates applied to the port during the
// case.
struct DropCase {
  const char* name;
  int baud;
  std::int64_t errs, nacks;
  std::vector<bool> acks;
  std::vector<Bytes> offered;
  int final_baud;
  std::vector<int> port_rates;
};

// Four errors with four NACKs do not drop the rate even though they sum to eight, while five of
// either alone does, so each counter meets the threshold on its own. The never-acknowledged row
// offers 115200 three times yet still switches the port. The last row leaves 460800 for 115200
// without sending any SetBaud.
const DropCase kDrops[] = {
    {"below the threshold", 1000000, 4, 4, {}, {}, 1000000, {}},
    {"errors reach it", 1000000, 5, 0, {true}, {k115200}, 115200, {115200}},
    {"NACKs reach it, second try acknowledged", 1000000, 0, 5, {false, true}, {k115200, k115200}, 115200, {115200}},
    {"never acknowledged", 1000000, 9, 9, {false, false, false}, {k115200, k115200, k115200}, 115200, {115200}},
    {"a rate not in the sequence", 460800, 5, 5, {}, {}, 115200, {115200}},
};

TEST_F(LineRate, DropAfterErrors) {
  for (const auto& c : kDrops) {
    SCOPED_TRACE(c.name);
    // Sent commands are cleared per case but port rates are not, so the rates applied in this case
    // are the tail after bauds_before.
    link.clear_sent();
    locked([&](SharedState& s) {
      s.baud_rate = c.baud;
      s.dbg_err_pkts = c.errs;
      s.dbg_consec_nacks = c.nacks;
      return 0;
    });
    set_baud_answers(c.acks);
    const auto bauds_before = link.bauds().size();
    std::int64_t last_keepalive = clock.now_ns();  // no keepalive due
    logic->_supervise_line_rate(clock.now_ns(), last_keepalive);
    EXPECT_EQ(setbaud_params(), c.offered);
    EXPECT_EQ(baud(), c.final_baud);
    const auto bauds = link.bauds();
    EXPECT_EQ(std::vector<int>(bauds.begin() + static_cast<long>(bauds_before), bauds.end()), c.port_rates);
    if (!c.port_rates.empty()) {
      // Whenever the port was switched, the error-packet and NACK counters both start again from
      // zero.
      EXPECT_EQ(locked([](SharedState& s) { return s.dbg_err_pkts + s.dbg_consec_nacks; }), 0);
    }
  }
}

TEST_F(LineRate, DropDebugLines) {
  const struct {
    std::vector<bool> acks;
    std::vector<std::string> lines;
  } cases[] = {
      {{false, true},
       {"[Logic] Detected 5 error packets and 2 consecutive NACKs",
        "[Logic] Too many errors at 1000000 \u2013 dropping to 115200",
        "[Logic] SetBaud 115200 ACKed \u2013 switching baud"}},
      {{false, false, false},
       {"[Logic] Detected 5 error packets and 2 consecutive NACKs",
        "[Logic] Too many errors at 1000000 \u2013 dropping to 115200"}},
  };
  for (const auto& c : cases) {
    {
      // debug_lines is filled by the logic's debug output, so it is cleared under debug_m.
      std::lock_guard<std::mutex> g(debug_m);
      debug_lines.clear();
    }
    locked([](SharedState& s) {
      s.baud_rate = 1000000;
      s.dbg_err_pkts = 5;
      s.dbg_consec_nacks = 2;
      return 0;
    });
    set_baud_answers(c.acks);
    std::int64_t last_keepalive = clock.now_ns();
    logic->_supervise_line_rate(clock.now_ns(), last_keepalive);
    std::vector<std::string> logic_lines;
    // Only the logic's own lines are compared, because command traffic adds other debug lines.
    for (const auto& l : debug())
      if (l.starts_with("[Logic]")) logic_lines.push_back(l);
    // With three refusals the third line is absent: the drop is announced, but no acknowledged
    // switch is logged.
    EXPECT_EQ(logic_lines, c.lines);
  }
}

TEST_F(LineRate, KeepaliveAtMostEveryTenMillisecondsWhileRaised) {
  locked([](SharedState& s) { return s.baud_rate = 1000000; });
  set_baud_answers({});
  link.connected = true;
  const std::int64_t start = clock.now_ns();
  // The hook runs at each connection check and reports disconnected once one second has passed on
  // the fixture clock, which ends the stream loop.
  link.on_is_connected = [&] {
    if (clock.now_ns() - start > 1'000'000'000) link.connected = false;
  };
  logic->_run_stream_mode();
  std::vector<std::int64_t> keepalives;
  const auto sent = link.sent();
  // times has one entry per command in send order, so sent[i] pairs with times[i]; GetConnected is
  // the keepalive word.
  for (std::size_t i = 0; i < sent.size(); ++i)
    if (sent[i].word == "GetConnected") keepalives.push_back(times[i]);
  // At least 90 keepalives are expected in that second, each at least 10 ms after the one before.
  ASSERT_GE(keepalives.size(), 90u);
  for (std::size_t i = 1; i < keepalives.size(); ++i) EXPECT_GE(keepalives[i] - keepalives[i - 1], 10'000'000);
}

}  // namespace
}  // namespace tavrel::testing
