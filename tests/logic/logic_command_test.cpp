// Command exchange: sequence ids, waiting for the reply with the same id, acknowledgement
// tests and the NACK counter.

#include <set>
#include <thread>

#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

using CommandExchange = LogicFixture;

TEST_F(CommandExchange, SequenceIdsStartAtOneAndWrapAfter65535) {
  // Ids start at 1. The loop consumes 2 through 65534, so the next id is 65535; the counter then
  // wraps to 0 and on to 1.
  EXPECT_EQ(logic->_next_seq(), 1);
  for (int i = 2; i < 65535; ++i) logic->_next_seq();
  EXPECT_EQ(logic->_next_seq(), 65535);
  EXPECT_EQ(logic->_next_seq(), 0);
  EXPECT_EQ(logic->_next_seq(), 1);
}

TEST_F(CommandExchange, SendFramesTheWordAndParamsAndCountsTheFrame) {
  // _send returns the sequence id it framed the command with, and it counts each frame in
  // dbg_cmd_sent.
  const auto sid = logic->_send("SetMenuCombo", bytes_of("GC:A"));
  const auto sent = link.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].word, "SetMenuCombo");
  EXPECT_EQ(text_of(sent[0].params), "GC:A");
  EXPECT_EQ(sent[0].seq_id, sid);
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_cmd_sent; }), 1);
}

TEST_F(CommandExchange, SendAwaitReturnsItsOwnReplyOrNothingAfterTheTimeout) {
  use_device(ScriptedDevice{});
  // The scripted adapter answers GetDevice, and the reply returned carries the id of the command
  // just sent.
  const auto reply = logic->_send_await("GetDevice");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(text_of(reply->payload), "Tavrel Test Adapter");
  EXPECT_EQ(reply->seq_id, link.sent().back().seq_id);

  // With the responder cleared nothing answers, so the call returns empty only after the default
  // timeout has passed on the fixture clock.
  link.set_responder({});
  const std::int64_t before = clock.now_ns();
  EXPECT_FALSE(logic->_send_await("GetDevice").has_value());
  EXPECT_GE(clock.now_ns() - before, 300'000'000);  // waited out the 0.3 s default
}

TEST_F(CommandExchange, ZeroTimeoutLooksOnce) {
  use_device(ScriptedDevice{});
  const std::int64_t before = clock.now_ns();
  // A zero timeout checks for a reply once and returns at once either way: the clock has not moved
  // after both calls.
  EXPECT_TRUE(logic->_send_await("GetVersion", {}, 0.0).has_value());
  link.set_responder({});
  EXPECT_FALSE(logic->_send_await("GetVersion", {}, 0.0).has_value());
  EXPECT_EQ(clock.now_ns(), before);
}

TEST_F(CommandExchange, LateReplyIsNeverTakenByTheNextCommand) {
  // The reply to the first command arrives after its waiter gave up; the second command
  // must not take it.
  std::optional<std::uint16_t> first_sid;
  // Nothing is ever answered; the first command's id is kept so that its reply can be injected
  // late.
  link.set_responder([&](const SentCommand& c) -> std::optional<Bytes> {
    if (!first_sid) {
      first_sid = c.seq_id;
      return std::nullopt;
    }
    return std::nullopt;
  });
  EXPECT_FALSE(logic->_send_await("GetDevice", {}, 0.01).has_value());
  // The late reply enters the receive queue with the first id only after that waiter has timed
  // out. The second command has its own id, so it must still time out.
  rx.push(protocol::Packet{protocol::PKT_RESP, *first_sid, bytes_of("late")});
  EXPECT_FALSE(logic->_send_await("GetDevice", {}, 0.01).has_value());
}

TEST_F(CommandExchange, AcknowledgementMustBeExact) {
  const struct {
    std::uint8_t type;
    const char* payload;
    bool ack;
  } cases[] = {
      {protocol::PKT_RESP, "OK:HasMenu", true},
      {protocol::PKT_RESP, "OK:HasMenuX", false},
      {protocol::PKT_RESP, "OK:HasVirtualPak", false},
      {protocol::PKT_RESP, "OK:", false},
      {protocol::PKT_RESP, "?:HasMenu", false},
      {protocol::PKT_STREAM, "OK:HasMenu", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // An acknowledgement needs a response packet whose payload is exactly "OK:" and the command
    // word. A longer word, another word, an empty word, a refusal, a stream packet or no packet at
    // all each fail.
    EXPECT_EQ(logic->_is_ack(protocol::Packet{c.type, 1, bytes_of(c.payload)}, "HasMenu"), c.ack);
  }
  EXPECT_FALSE(logic->_is_ack(std::nullopt, "HasMenu"));
}

TEST_F(CommandExchange, NackCounterCountsAndAckClearsIt) {
  locked([](SharedState& s) { s.dbg_consec_nacks = 7; });
  // An acknowledgement resets the counter from 7 to 0, and each NACK returns the count after
  // incrementing it.
  logic->_record_ack();
  EXPECT_EQ(logic->_record_nack(), 1);
  EXPECT_EQ(logic->_record_nack(), 2);
  EXPECT_EQ(logic->_record_nack(), 3);
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_consec_nacks; }), 3);
}

TEST_F(CommandExchange, TwoThreadsGetDistinctIdsAndTheirOwnReplies) {
  // Each reply echoes the command's parameter, so a mixed-up reply shows.
  link.set_responder([](const SentCommand& c) -> std::optional<Bytes> { return c.params; });
  constexpr int kPerThread = 300;
  std::vector<std::uint16_t> ids[2];
  std::atomic<int> mismatches{0};
  auto worker = [&](int t) {
    for (int i = 0; i < kPerThread; ++i) {
      const Bytes tag = bytes_of(std::to_string(t) + ":" + std::to_string(i));
      // With a zero timeout, the echoing responder must already have the reply in place when the
      // single look happens.
      const auto reply = logic->_send_await("GetDevice", tag, 0.0);
      if (!reply || reply->payload != tag) ++mismatches;
      if (reply) ids[t].push_back(reply->seq_id);
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  std::set<std::uint16_t> all(ids[0].begin(), ids[0].end());
  all.insert(ids[1].begin(), ids[1].end());
  // The two threads take 600 ids, fewer than the 65536 the counter cycles through, so any
  // duplicate means both threads were given the same id.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * kPerThread));
}

TEST_F(CommandExchange, DebugLinesNameTheCommandAndItsId) {
  use_device(ScriptedDevice{});
  logic->_send_await("GetVersion");
  const auto lines = debug();
  ASSERT_GE(lines.size(), 2u);
  // The first command of a fresh fixture has sequence id 1, and both lines carry it.
  EXPECT_EQ(lines[0], "Awaiting response for cmd GetVersion (seq_id=1)");
  EXPECT_EQ(lines[1], "Got response for cmd GetVersion: Packet(pkt_type=1, seq_id=1, payload=b'1.10.0')");
}

}  // namespace
}  // namespace tavrel::testing
