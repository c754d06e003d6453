// The frame loop sleeps between passes until there is something to show: a change that
// another thread publishes, a window event, or the moment something on screen changes by
// itself (a toast ends, the menu bar hides). These run the real loop on its own thread
// and read what it presented from its timing trace after it has ended.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "render_test_support.h"
#include "wait_until.h"

namespace tavrel::test {
namespace {

constexpr std::int64_t MS = 1'000'000;
// How late a frame that shows a moment may come: the loop wakes for the moment itself, but
// a busy machine can hold the thread back; a wake-up that misses its moment by a unit
// (seconds for milliseconds) or that waits for some other event still fails.
constexpr std::int64_t LATE_NS = 3000 * MS;

CtrlBits nes_bits(int i) {
  CtrlBits b(8, '\0');
  for (int k = 0; k < 8; ++k)
    if ((i >> k) & 1) b[static_cast<std::size_t>(k)] = '1';
  return b;
}

template <typename Pred>
bool wait_until(Pred pred, double seconds = 10.0) {
  return poll_until(pred, seconds, std::chrono::milliseconds(5));
}

// A window interface whose menu bar shows until a moment set by the test (none at first),
// and says so.
class HidingBarUi : public RenderUi {
 public:
  explicit HidingBarUi(RenderThread& rt) : rt_(rt) {}
  void hide_at(std::int64_t t_ns) { hide_at_ = t_ns; }
  // The next look at the rule takes until just past the moment, as on a machine that holds
  // the thread back: what it saw is from before the moment, yet the moment is gone by the
  // time the loop goes to sleep.
  void slow_next_look() { slow_look_ = true; }
  void handle_events() override {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) rt_._core_window_event(ev);
  }
  bool mb_should_show() override {
    const std::int64_t t = hide_at_;
    const bool shows = monotonic_ns() < t;
    if (shows && t != NEVER && slow_look_.exchange(false)) {
      while (monotonic_ns() <= t + 20 * MS) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return shows;
  }
  void draw_menubar() override {}
  void draw_modal() override {}
  void open_port_error_modal(const std::string&, const std::string&) override {}
  bool needs_first_run_skins_wizard() override { return false; }
  void open_first_run_skins_modal() override {}
  void open_startup_help_modal() override {}
  bool is_skipped_app_update(const Json&) override { return false; }
  bool is_skipped_fw_update(const Json&) override { return false; }
  void open_update_modal(const Json&) override {}
  void open_fw_update_modal(const Json&) override {}
  std::optional<std::int64_t> next_deadline_ns() override {
    const std::int64_t t = hide_at_;
    if (t != NEVER && monotonic_ns() < t) return t;
    return std::nullopt;
  }

 private:
  static constexpr std::int64_t NEVER = INT64_MAX;
  RenderThread& rt_;
  std::atomic<std::int64_t> hide_at_{NEVER};
  std::atomic<bool> slow_look_{false};
};

class RenderWait : public RenderFixture {
 protected:
  void TearDown() override {
    if (loop) {
      loop->quit_event().set();
      loop->join(30.0);
    }
    loop.reset();
    RenderFixture::TearDown();
  }

  // The loop on its own thread, on the real clock, with its presents traced.
  RenderThread& run_loop(SkinList skins, std::unique_ptr<RenderUi> ui = nullptr) {
    loop = std::make_unique<RenderThread>(shared, *settings, ui_q, std::move(skins), false, "V2.0.0");
    if (ui) loop->set_ui(std::move(ui));
    trace_path = (tmp.path() / "trace.txt").string();
    probe(*loop)._trace_file.reset(std::fopen(trace_path.c_str(), "w"));
    loop->start();
    EXPECT_TRUE(loop->ready_event().wait(30.0));
    return *loop;
  }

  // Waits until the loop has made no pass for `quiet_ms`: the start-up frames are over.
  bool settle(int quiet_ms = 300) {
    return wait_until([&] {
      const std::uint64_t before = probe(*loop)._passes.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
      return probe(*loop)._passes.load() == before;
    }, 20.0);
  }

  // The monotonic times of the presents traced so far (a line still being written is left
  // out, so this may be read while the loop runs).
  std::vector<std::int64_t> read_presents() {
    std::vector<std::int64_t> out;
    std::ifstream in(trace_path);
    for (std::string line; std::getline(in, line) && !in.eof();) {
      std::istringstream l(line);
      long long ts = 0, at = 0;
      if (l >> ts >> at) out.push_back(at);
    }
    return out;
  }
  // Waits until the loop has presented a frame at or after `t_ns`, on its own.
  bool presented_at_or_after(std::int64_t t_ns) {
    return wait_until([&] {
      const std::vector<std::int64_t> at = read_presents();
      return !at.empty() && at.back() >= t_ns;
    });
  }

  // Ends the loop and gives the monotonic times of its presents.
  std::vector<std::int64_t> stop_and_read_presents() {
    loop->quit_event().set();
    EXPECT_TRUE(loop->join(30.0)) << "the quit did not wake the loop";
    return read_presents();
  }

  std::unique_ptr<RenderThread> loop;
  std::string trace_path;
};

TEST_F(RenderWait, NothingToShowMakesNoPassesAndAChangeIsShownAtOnce) {
  RenderThread& t = run_loop(load({TestSkin{"nes", "Pad NES", "nes"}}));
  ASSERT_TRUE(settle());
  const std::uint64_t passes = probe(t)._passes.load();
  const std::uint64_t presents = probe(t)._frames_presented.load();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(probe(t)._passes.load(), passes) << "passes while nothing changed";

  // A report published by another thread wakes it.
  publish_report(shared, "nes", nes_bits(1), 1);
  EXPECT_TRUE(wait_until([&] { return probe(t)._frames_presented.load() > presents; }));
  // So does a counter reset (through the render link) and a settings change.
  ASSERT_TRUE(settle());
  std::uint64_t before = probe(t)._passes.load();
  t.request_reset_counters();
  EXPECT_TRUE(wait_until([&] { return probe(t)._passes.load() > before; }));
  ASSERT_TRUE(settle());
  before = probe(t)._frames_presented.load();
  settings->set("show_counters", false);
  EXPECT_TRUE(wait_until([&] { return probe(t)._frames_presented.load() > before; }));
  // The same report again (a steady controller) does not wake it.
  ASSERT_TRUE(settle());
  before = probe(t)._passes.load();
  for (int i = 0; i < 20; ++i) publish_report(shared, "nes", nes_bits(1), 2 + i);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(probe(t)._passes.load(), before);
  stop_and_read_presents();
}

TEST_F(RenderWait, AToastEndsOnTimeWithNoInput) {
  RenderThread& t = run_loop(load({TestSkin{"nes", "Pad NES", "nes"}}));
  ASSERT_TRUE(settle());
  const std::int64_t shown_at = monotonic_ns();
  const std::int64_t ends_at = shown_at + 400 * MS;
  shared.with_lock([&](SharedState& s) { s.status = StatusMessage{"Saved.", Rgb{80, 200, 120}, ends_at}; });
  ASSERT_TRUE(presented_at_or_after(ends_at)) << "the toast's end was never shown";
  ASSERT_TRUE(settle());
  (void)t;
  const std::vector<std::int64_t> at = stop_and_read_presents();
  // One frame shows the toast, the next (and last) takes it away, not before its end and
  // not long after it (a loaded machine may keep the thread from running for a while).
  std::vector<std::int64_t> after_post;
  for (std::int64_t p : at)
    if (p >= shown_at) after_post.push_back(p);
  ASSERT_EQ(after_post.size(), 2u);
  EXPECT_LT(after_post[0], ends_at);
  EXPECT_GE(after_post[1], ends_at);
  EXPECT_LT(after_post[1], ends_at + LATE_NS);
}

class RenderWaitBar : public RenderWait, public ::testing::WithParamInterface<bool> {};

TEST_P(RenderWaitBar, TheMenuBarHidesOnTimeWithNoInput) {
  const bool slow_look = GetParam();
  // The port is open, so the bar's own rule decides; it shows for a while after start-up.
  shared.with_lock([](SharedState& s) { s.port_open = true; });
  loop = std::make_unique<RenderThread>(shared, *settings, ui_q, load({TestSkin{"nes", "Pad NES", "nes"}}), false, "");
  auto owned_ui = std::make_unique<HidingBarUi>(*loop);
  HidingBarUi& ui = *owned_ui;
  loop->set_ui(std::move(owned_ui));
  trace_path = (tmp.path() / "trace.txt").string();
  probe(*loop)._trace_file.reset(std::fopen(trace_path.c_str(), "w"));
  loop->start();
  ASSERT_TRUE(loop->ready_event().wait(30.0));
  // The moment is set once the start-up frames are over, however long they took; the
  // loop is woken once to learn it, as a change of the bar's rule would.
  ASSERT_TRUE(settle());
  const std::int64_t hide_at = monotonic_ns() + 400 * MS;
  if (slow_look) ui.slow_next_look();
  ui.hide_at(hide_at);
  loop->_wake();
  ASSERT_TRUE(presented_at_or_after(hide_at)) << "the bar's hiding was never shown";
  ASSERT_TRUE(settle());
  const std::vector<std::int64_t> at = stop_and_read_presents();
  ASSERT_FALSE(at.empty());
  // The last frame is the one without the bar: at its moment, not before, not long after.
  EXPECT_GE(at.back(), hide_at);
  EXPECT_LT(at.back(), hide_at + LATE_NS);
  std::size_t before_hide = 0;
  for (std::int64_t p : at) before_hide += p < hide_at ? 1 : 0;
  EXPECT_GE(before_hide, 1u);
  EXPECT_EQ(at.size() - before_hide, 1u) << "one frame at the hide, none after";
}

INSTANTIATE_TEST_SUITE_P(LookAtTheRule, RenderWaitBar, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "SlowLook" : "QuickLook"; });

TEST_F(RenderWait, NeverMoreThanSixtyFramesASecondUnder1000ReportsASecond) {
  RenderThread& t = run_loop(load({TestSkin{"nes", "Pad NES", "nes"}}));
  ASSERT_TRUE(settle());
  const std::int64_t start = monotonic_ns();
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    publish_report(shared, "nes", nes_bits(i % 2 == 0 ? 1 : 0), 100 + i);
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
  (void)t;
  const std::vector<std::int64_t> at = stop_and_read_presents();
  std::vector<std::int64_t> during;
  for (std::int64_t p : at)
    if (p >= start) during.push_back(p);
  ASSERT_GE(during.size(), 5u) << "the changes were shown";
  for (std::size_t i = 1; i < during.size(); ++i)
    EXPECT_GE(during[i] - during[i - 1], 1'000'000'000LL / FRAME_RATE) << "frames " << i - 1 << " and " << i;
}

}  // namespace
}  // namespace tavrel::test
