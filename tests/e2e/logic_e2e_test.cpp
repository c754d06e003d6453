// The real program against the simulated adapter on its saved port: the initialisation
// conversation and what it reports, the watchdog that takes a silent adapter up again,
// a restarted adapter initialised anew, and the stream statistics when the adapter goes
// away.

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace tavrel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The commands of one initialisation of an adapter with a menu, in the order sent.
const std::vector<std::string> kInitWords{"SetStreamModeV2", "GetDevice",   "GetVersion",    "GetOutputTypes",
                                          "GetInputTypes",   "GetScreenWidth", "GetScreenHeight", "HasMenu",
                                          "HasVirtualPak",   "HasN64Pak",   "GetMenuCombo"};

// The debug lines of that initialisation for the device configured below, in order.
const std::vector<std::string> kInitLines{
    "[Logic] SetStreamModeV2 ACK \u2013 entering V2 stream mode",
    "[Logic] Device: E2E Adapter",
    "[Logic] Version: 1.10.0",
    "[Logic] Output types: N64:1,GC:1",
    "[Logic] Input types: N64:1,GC:2",  // " gc:2, n64 " normalised
    "[Logic] HasMenu: True",
    "[Logic] HasVirtualPak: True",
    "[Logic] HasN64Pak: False",
};

const std::string kWatchdogLine = "[Logic] No valid packets for >2s; returning to CONNECTING state";

// A GameCube report at rest, as V2 stream payload and as legacy frame data.
const Bytes kGcData{0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00};
Bytes gc_payload() { return Bytes{'c', 'G', 'C', ':', 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}; }

class LogicE2E : public ProgramE2E {
 protected:
  void SetUp() override {
    prepare("logic", Needs{true, true});
    if (IsSkipped() || HasFatalFailure()) return;
    sim::DeviceConfig cfg;
    cfg.device_name = "  E2E Adapter\r\n";  // the program strips the blanks
    cfg.output_types = "N64:1,GC:1";
    cfg.input_types = " gc:2, n64 ";
    cfg.has_menu = true;
    cfg.has_vpak = true;
    cfg.has_n64pak = false;
    device->set_config(cfg);
  }

  // Starts the program with -d on the saved port while the adapter streams as after
  // power-up, and waits for the first initialisation to finish.
  void start_and_initialise() {
    nlohmann::json s = quiet_settings();
    s["port"] = port;
    write_settings(s);
    device->start_stream(60, gc_payload(), kGcData);
    start_program({"-d"});
    ASSERT_TRUE(wait_for_line("[Main] Auto-connecting to saved port: " + port)) << logs();
    ASSERT_TRUE(wait_for_init_lines(1)) << logs();
    EXPECT_EQ(device->words(), kInitWords);
  }

  // Whether the n-th initialisation's lines have all been written, each in its order.
  bool wait_for_init_lines(int n) {
    return eventually([&] { return count_line("[Logic] HasN64Pak: False") >= n && combo_lines() >= n; });
  }
  int combo_lines() const {
    int n = 0;
    for (const auto& l : out_lines()) n += l.rfind("[Logic] GetMenuCombo: ", 0) == 0 ? 1 : 0;
    return n;
  }

  // Checks that the lines of every initialisation appear in order, each followed by its
  // combination line, and that there were `times` of them.
  void expect_init_lines(int times) {
    std::vector<std::string> logic;
    for (const auto& l : out_lines())
      if (l.rfind("[Logic] ", 0) == 0) logic.push_back(l);
    std::size_t at = 0;
    for (int t = 0; t < times; ++t) {
      for (const auto& want : kInitLines) {
        while (at < logic.size() && logic[at] != want) ++at;
        ASSERT_LT(at, logic.size()) << "initialisation " << t + 1 << " lacks, in order: " << want << "\n" << out_text();
        ++at;
      }
      ASSERT_LT(at, logic.size()) << out_text();
      // The form of the map is ours; a parsed map, never one of the failure lines.
      EXPECT_TRUE(std::regex_match(logic[at], std::regex(R"(\[Logic\] GetMenuCombo: \{.*"GC":\["Start","Z"\].*\})")))
          << logic[at];
    }
    for (const auto& want : kInitLines) EXPECT_EQ(count_line(want), times) << want;
  }

  void close_and_expect_clean_end() {
    auto w = window();
    ASSERT_TRUE(w) << logs();
    ASSERT_TRUE(close_window(x.display(), w->id));
    auto status = program.wait(20.0);
    ASSERT_TRUE(status) << "the program did not end after its window was closed\n" << logs();
    EXPECT_EQ(*status, 0) << logs();
  }
};

TEST_F(LogicE2E, InitialisesThenTakesASilentAdapterUpAgainAfterTheWatchdog) {
  start_and_initialise();
  if (HasFatalFailure()) return;
  expect_init_lines(1);
  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << logs();

  // The adapter goes silent: no stream, no answers.
  device->set_mute(true);
  device->stop_stream();
  device->clear_commands();
  const auto silent_since = Clock::now();
  ASSERT_TRUE(wait_for_line(kWatchdogLine, 1, 15.0)) << logs();
  const double after = std::chrono::duration<double>(Clock::now() - silent_since).count();
  // The last frame may have left just before the stream stopped; hence the small margin.
  EXPECT_GE(after, 1.9) << "the watchdog fired before 2 s of silence";

  // Waiting for the adapter's next frame, the program sends nothing and the watchdog
  // does not fire again, however long the silence lasts.
  EXPECT_FALSE(device->wait_for("SetStreamModeV2", 1, 2.5));
  EXPECT_TRUE(device->words().empty());
  EXPECT_EQ(count_line(kWatchdogLine), 1);

  // The adapter speaks again (it never left V2 mode): a second initialisation follows.
  device->set_mute(false);
  device->start_stream(60, gc_payload(), kGcData);
  ASSERT_TRUE(wait_for_init_lines(2)) << logs();
  expect_init_lines(2);
  EXPECT_EQ(device->words(), kInitWords);
  EXPECT_EQ(count_line(kWatchdogLine), 1);

  close_and_expect_clean_end();
}

TEST_F(LogicE2E, RestartedAdapterIsInitialisedAgainAndItsLossEndsTheStream) {
  start_and_initialise();
  if (HasFatalFailure()) return;

  // A power cycle: the adapter streams legacy frames again while the program holds it
  // to be in V2 mode.
  device->clear_commands();
  device->restart();
  ASSERT_TRUE(wait_for_line("[Logic] Unexpected legacy packet in normal mode \u2013 triggering re-init")) << logs();
  ASSERT_TRUE(wait_for_line("[Logic] Re-init requested \u2013 reverting baud and resetting mode state")) << logs();
  ASSERT_TRUE(wait_for_init_lines(2)) << logs();
  expect_init_lines(2);
  EXPECT_EQ(device->words(), kInitWords);
  EXPECT_EQ(count_line(kWatchdogLine), 0);

  // Streaming goes on in V2; then the adapter is unplugged.
  ASSERT_TRUE(device->v2_mode());
  sim->hang_up();
  ASSERT_TRUE(wait_for_line("[Logic] Serial port disconnected")) << logs();
  // The statistics of the stream: every payload was a 12-byte GameCube report.
  std::vector<std::string> lines = out_lines();
  auto summary = std::find(lines.begin(), lines.end(), "[Stream Summary]");
  ASSERT_NE(summary, lines.end()) << out_text();
  ASSERT_NE(summary + 1, lines.end());
  EXPECT_TRUE(std::regex_match(*(summary + 1),
                               std::regex(R"(  cGC: count=[1-9][0-9]* min=12 max=12 mean=12\.0 median=12(\.0)?)")))
      << *(summary + 1);

  close_and_expect_clean_end();
}

}  // namespace
}  // namespace tavrel::e2e
