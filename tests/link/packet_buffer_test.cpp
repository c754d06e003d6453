// The received-packet buffer, on a fake clock so that the 0.5 s boundaries are exact.

#include "link/packet_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <vector>
#include <thread>

#include "link/link_test_util.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

using protocol::Packet;
using protocol::PKT_CMD;
using protocol::PKT_RESP;
using protocol::PKT_STREAM;

Packet resp(std::uint16_t seq, std::uint8_t tag = 0) { return Packet{PKT_RESP, seq, {tag}}; }
Packet stream(std::uint16_t seq, std::uint8_t tag = 0) { return Packet{PKT_STREAM, seq, {tag}}; }

class PacketBufferTest : public ::testing::Test {
 protected:
  FakeClock clock;
  PacketBuffer buf{16, clock};
};

TEST_F(PacketBufferTest, RepliesBySeqIdAndStreamOldestFirst) {
  buf.push(stream(9, 1));
  buf.push(resp(7));
  buf.push(stream(3, 2));
  buf.push(Packet{PKT_CMD, 8, {}});

  EXPECT_EQ(buf.pop_by_seq_id(7, 0), resp(7));
  EXPECT_FALSE(buf.pop_by_seq_id(7, 0).has_value());
  // Command packets from the line are replies in this sense: not stream packets.
  EXPECT_EQ(buf.pop_by_seq_id(8, 0), (Packet{PKT_CMD, 8, {}}));
  EXPECT_EQ(buf.pop_next_stream(), stream(9, 1));
  EXPECT_EQ(buf.pop_next_stream(), stream(3, 2));
  EXPECT_FALSE(buf.pop_next_stream().has_value());
  EXPECT_EQ(buf.size(), 0u);
}

TEST_F(PacketBufferTest, SeqIdNeverReturnsAStreamPacket) {
  buf.push(stream(5));
  EXPECT_FALSE(buf.pop_by_seq_id(5, 0).has_value());
  EXPECT_EQ(buf.pop_next_stream(), stream(5));
}

TEST_F(PacketBufferTest, SameSeqIdTwiceComesOutOldestFirst) {
  buf.push(resp(4, 1));
  buf.push(resp(4, 2));
  EXPECT_EQ(buf.pop_by_seq_id(4, 0), resp(4, 1));
  EXPECT_EQ(buf.pop_by_seq_id(4, 0), resp(4, 2));
}

TEST_F(PacketBufferTest, TakingFromTheMiddleKeepsTheOrder) {
  buf.push(stream(1, 1));
  buf.push(resp(2));
  buf.push(stream(3, 3));
  buf.push(stream(4, 4));
  EXPECT_EQ(buf.pop_by_seq_id(2, 0), resp(2));
  EXPECT_EQ(buf.pop_next_stream(), stream(1, 1));
  EXPECT_EQ(buf.pop_next_stream(), stream(3, 3));
  EXPECT_EQ(buf.pop_next_stream(), stream(4, 4));
}

TEST_F(PacketBufferTest, FullBufferDropsTheOldestWhateverItsType) {
  buf.push(resp(100));  // an untaken reply goes like a stream packet
  for (std::uint16_t i = 1; i < 16; ++i) buf.push(stream(i));
  ASSERT_EQ(buf.size(), 16u);
  buf.push(stream(16));
  EXPECT_EQ(buf.size(), 16u);
  EXPECT_FALSE(buf.pop_by_seq_id(100, 0).has_value());
  EXPECT_EQ(buf.pop_next_stream(), stream(1));
  buf.push(stream(17));
  buf.push(stream(18));  // drops 2
  EXPECT_EQ(buf.size(), 16u);
  EXPECT_EQ(buf.pop_next_stream(), stream(3));
}

TEST_F(PacketBufferTest, ExpiryBoundaryIsExact) {
  buf.push(stream(1));
  clock.advance_ns(SLOT_TIMEOUT_NS);
  EXPECT_EQ(buf.size(), 1u);  // nothing expires between pushes and passes
  buf.push(stream(2));
  EXPECT_EQ(buf.size(), 2u) << "exactly 0.5 s old stays";
  clock.advance_ns(1);
  EXPECT_EQ(buf.size(), 2u);
  EXPECT_EQ(buf.pop_next_stream(), stream(2)) << "one nanosecond more and the pass drops it";
  EXPECT_EQ(buf.size(), 0u);
}

TEST_F(PacketBufferTest, ExpiredEntriesDoNotCountAgainstCapacity) {
  for (std::uint16_t i = 0; i < 16; ++i) buf.push(resp(i));
  clock.advance_s(0.6);
  for (std::uint16_t i = 0; i < 4; ++i) buf.push(stream(200 + i));
  EXPECT_EQ(buf.size(), 4u);
  EXPECT_EQ(buf.pop_next_stream(), stream(200));
}

TEST_F(PacketBufferTest, LateReplyStaysForItsOwnWaiterOnly) {
  EXPECT_FALSE(buf.pop_by_seq_id(1, 0.3).has_value());
  buf.push(resp(1));
  EXPECT_FALSE(buf.pop_by_seq_id(2, 0.1).has_value());
  EXPECT_EQ(buf.pop_by_seq_id(1, 0), resp(1));
}

TEST_F(PacketBufferTest, TimeoutsOnTheFakeClock) {
  struct Case {
    double timeout;
    std::int64_t elapsed_ns;  // time the call lets pass on the fake clock
  } cases[] = {
      {0.0, 0},
      {-1.0, 0},
      {0.3, 300'000'000},       // passes at 0, 1, ..., 299 ms; the deadline ends the 300th sleep
      {0.0015, 2'000'000},      // two passes, two sleeps
      {0.0000000001, 0},        // below a nanosecond: deadline = start, no pass at all
  };
  for (const auto& c : cases) {
    const std::int64_t start = clock.now_ns();
    EXPECT_FALSE(buf.pop_by_seq_id(1, c.timeout).has_value());
    EXPECT_EQ(clock.now_ns() - start, c.elapsed_ns) << c.timeout;
    const std::int64_t start2 = clock.now_ns();
    EXPECT_FALSE(buf.pop_next_stream(c.timeout).has_value());
    EXPECT_EQ(clock.now_ns() - start2, c.elapsed_ns) << c.timeout;
  }
}

TEST_F(PacketBufferTest, SubNanosecondTimeoutMakesNoPass) {
  buf.push(resp(1));
  EXPECT_FALSE(buf.pop_by_seq_id(1, 1e-10).has_value());
  EXPECT_EQ(buf.pop_by_seq_id(1, 0), resp(1));
}

// With the real clock: a waiter picks up a packet pushed from another thread.
TEST(PacketBufferThreads, WaiterSeesAPacketPushedLater) {
  PacketBuffer buf;
  std::thread pusher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    buf.push(stream(11));
    buf.push(resp(12));
  });
  EXPECT_EQ(buf.pop_by_seq_id(12, 5.0), resp(12));
  EXPECT_EQ(buf.pop_next_stream(5.0), stream(11));
  pusher.join();
}

// The stream loop sleeps in pop_next_stream until its next deadline; a wake must end
// that wait whether it comes before or during it, and only that one wait.
TEST(PacketBufferThreads, AWakeEndsOneStreamWait) {
  using namespace std::chrono_literals;
  PacketBuffer buf;
  buf.wake_stream_waiter();
  EXPECT_TRUE(test::stream_wait_is_woken(buf)) << "a wake before the wait";

  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    buf.wake_stream_waiter();
  });
  EXPECT_TRUE(test::stream_wait_is_woken(buf)) << "a wake during the wait";
  waker.join();

  // Seen once, it is gone: the next wait lasts its time.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(buf.pop_next_stream(0.05).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);

  // A reply waiter is not woken, and leaves the wake to the stream waiter.
  buf.wake_stream_waiter();
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(buf.pop_by_seq_id(1, 0.05).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);
  EXPECT_TRUE(test::stream_wait_is_woken(buf));

  // A waiting packet comes before a pending wake.
  buf.wake_stream_waiter();
  buf.push(stream(5));
  EXPECT_EQ(buf.pop_next_stream(60.0), stream(5));
}

TEST(PacketBufferThreads, TwoTakersNeverGetTheSamePacket) {
  PacketBuffer buf(16);
  std::atomic<bool> done{false};
  std::vector<std::uint16_t> got_a, got_b;
  auto taker = [&](std::vector<std::uint16_t>& got) {
    while (!done || buf.size() > 0) {
      if (auto p = buf.pop_next_stream(0.002)) got.push_back(p->seq_id);
    }
  };
  std::thread a(taker, std::ref(got_a)), b(taker, std::ref(got_b));
  for (int i = 0; i < 400; ++i) {
    buf.push(stream(static_cast<std::uint16_t>(i)));
    if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  done = true;
  a.join();
  b.join();
  std::set<std::uint16_t> all(got_a.begin(), got_a.end());
  all.insert(got_b.begin(), got_b.end());
  EXPECT_EQ(all.size(), got_a.size() + got_b.size()) << "a packet went to both takers";
  EXPECT_FALSE(all.empty());
}

}  // namespace
}  // namespace tavrel
