/*
 * Tests the platform's threading primitives: an Event waited on with timeouts and set from a
 * second thread, a Queue drained in FIFO order that returns empty when nothing is queued, a Thread
 * subclass joined with a timeout, and a FakeClock that moves only when slept on.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace tavrel {
namespace {

TEST(Event, WaitTimesOutThenSeesSetFromAnotherThread) {
  Event e;
  EXPECT_FALSE(e.wait(0.01));
  std::thread t([&] { e.set(); });
  EXPECT_TRUE(e.wait(5.0));
  t.join();
  e.clear();
  EXPECT_FALSE(e.is_set());
}

TEST(Queue, KeepsFifoOrderAndTimesOutWhenEmpty) {
  Queue<int> q;
  for (int i = 0; i < 5; ++i) q.put(i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q.try_get(), i);
  EXPECT_EQ(q.try_get(), std::nullopt);
  EXPECT_EQ(q.get(0.01), std::nullopt);
}

class Sleeper : public Thread {
 public:
  Sleeper() : Thread("Sleeper") {}
  Event release;

 protected:
  void run() override { release.wait(10.0); }
};

TEST(Thread, JoinWithTimeoutGivesUpThenSucceedsOnceTheBodyEnds) {
  Sleeper s;
  s.start();
  EXPECT_TRUE(s.is_alive());
  // The body blocks on release for up to 10 s, so a join of 0.02 s must give up while the body
  // still runs.
  EXPECT_FALSE(s.join(0.02));
  s.release.set();
  EXPECT_TRUE(s.join(5.0));
  EXPECT_FALSE(s.is_alive());
}

TEST(FakeClock, MovesOnlyWhenToldOrSleptOn) {
  FakeClock c(100);
  EXPECT_EQ(c.now_ns(), 100);
  c.sleep_s(0.5);
  EXPECT_EQ(c.now_ns(), 100 + 500'000'000);
}

}  // namespace
}  // namespace tavrel
