// The real program's start and end: the command line, the saved port taken up at
// start-up (or left alone when it is not there), and the end of the process when the
// user closes the window.

#include <cctype>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace tavrel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A GameCube report at rest, as V2 stream payload and as legacy frame data.
const Bytes kGcData{0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00};
Bytes gc_payload() { return Bytes{'c', 'G', 'C', ':', 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}; }

// The parser's usage names the program, its version and every option.
void expect_usage(const std::string& text) {
  EXPECT_NE(text.find("Usage:"), std::string::npos) << text;
  EXPECT_NE(text.find("Tavrel V2.0.0"), std::string::npos) << text;
  EXPECT_NE(text.find("-h,--help"), std::string::npos) << text;
  EXPECT_NE(text.find("-d,--debug"), std::string::npos) << text;
  EXPECT_NE(text.find("Enable debug output"), std::string::npos) << text;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Lines of `lines` that begin with one of the prefixes, in order.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    for (const auto& p : prefixes)
      if (starts_with(l, p)) {
        out.push_back(l);
        break;
      }
  return out;
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* not_expected;  // the argument the error must name; nullptr for help
};

class StartupCommandLine : public ProgramE2E, public ::testing::WithParamInterface<CliCase> {
 protected:
  // No X server: a program that got as far as opening its window would end with 1.
  void SetUp() override { prepare("cli", Needs{false, false}); }
};

TEST_P(StartupCommandLine, EndsBeforeAnythingElseWithTheParsersStatus) {
  const CliCase& c = GetParam();
  start_program(c.args);
  auto status = program.wait(20.0);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, c.status) << logs();
  if (c.not_expected == nullptr) {
    expect_usage(out_text());
    EXPECT_EQ(err_text(), "");
  } else {
    EXPECT_EQ(out_text(), "");
    expect_usage(err_text());
    EXPECT_NE(err_text().find(c.not_expected), std::string::npos) << err_text();
  }
  // Nothing of the start-up ran: no settings file was made.
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupCommandLine,
                         ::testing::Values(CliCase{"long_help", {"--help"}, 0, nullptr},
                                           CliCase{"short_help", {"-h"}, 0, nullptr},
                                           CliCase{"help_after_debug", {"-d", "--help"}, 0, nullptr},
                                           CliCase{"unknown_long_option", {"--bogus"}, 2, "--bogus"},
                                           CliCase{"unknown_short_option", {"-x"}, 2, "-x"},
                                           CliCase{"stray_argument", {"-d", "extra"}, 2, "extra"}),
                         [](const auto& info) { return std::string(info.param.name); });

class StartupPort : public ProgramE2E {
 protected:
  void SetUp() override { prepare("startup", Needs{true, true}); }

  // Closes the window as a user does and returns how long the process took to end;
  // nothing when it did not end.
  std::optional<double> close_and_time_the_end(int& status) {
    auto w = window();
    if (!w) return std::nullopt;
    const auto t0 = Clock::now();
    if (!close_window(x.display(), w->id)) return std::nullopt;
    auto s = program.wait(20.0);
    if (!s) return std::nullopt;
    status = *s;
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

class StartupWithAdapter : public StartupPort, public ::testing::WithParamInterface<bool> {};
class StartupAbsentPort : public StartupPort {};

// The bounded waits of the shutdown (port close 1 s, two joins of 0.5 s) add up to about
// 2 s; the rest is slack for a loaded machine running many tests at once.
constexpr double kShutdownLimitS = 2.0 + 3.0;

TEST_P(StartupWithAdapter, TakesUpTheSavedPortAndEndsWhenTheWindowCloses) {
  const bool debug = GetParam();
  nlohmann::json s = quiet_settings();
  s["port"] = port;
  write_settings(s);
  // The adapter streams as after power-up, so that the program has something to take up.
  device->start_stream(60, gc_payload(), kGcData);
  start_program(debug ? std::vector<std::string>{"-d"} : std::vector<std::string>{});

  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << logs();
  // The port was opened without any user action: the adapter is being initialised.
  ASSERT_TRUE(device->wait_for("SetStreamModeV2", 1, 20.0)) << logs();

  const auto main_lines = lines_starting(out_lines(), {"[Main] "});
  if (debug) {
    ASSERT_EQ(main_lines.size(), 4u) << out_text();
    EXPECT_EQ(main_lines[0], "[Main] Auto-registered default \"skins\" directory");
    EXPECT_EQ(main_lines[1], "[Main] Loading skins\u2026");
    EXPECT_TRUE(std::regex_match(main_lines[2], std::regex(R"(\[Main\] Loaded [1-9][0-9]* skins)"))) << main_lines[2];
    EXPECT_EQ(main_lines[3], "[Main] Auto-connecting to saved port: " + port);
  } else {
    EXPECT_TRUE(main_lines.empty()) << out_text();
    EXPECT_TRUE(lines_starting(out_lines(), {"[Logic] ", "[Serial", "[Render", "[Settings", "[Skins"}).empty())
        << out_text();
  }

  int status = -1;
  auto took = close_and_time_the_end(status);
  ASSERT_TRUE(took) << "the program did not end after its window was closed\n" << logs();
  EXPECT_EQ(status, 0) << logs();
  EXPECT_LT(*took, kShutdownLimitS);
  // The saved port stays saved, the program's skins folder is now listed.
  auto saved = read_settings();
  EXPECT_EQ(saved.value("port", std::string()), port) << saved.dump();
  EXPECT_EQ(saved.value("skins_dirs", nlohmann::json()), nlohmann::json::array({"skins"})) << saved.dump();
}

INSTANTIATE_TEST_SUITE_P(Debug, StartupWithAdapter, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "with_d" : "without_d"); });

TEST_F(StartupAbsentPort, SavedPortThatIsNotPresentIsKeptButNotOpened) {
  // The port is there, but under a name that differs in letter case: names are compared
  // exactly, so the saved one counts as absent.
  std::string other_case = link_name;
  for (char& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string saved_port = "/dev/serial/by-id/" + other_case;
  ASSERT_NE(saved_port, port);
  nlohmann::json s = quiet_settings();
  s["port"] = saved_port;
  write_settings(s);
  device->start_stream(60, gc_payload(), kGcData);
  start_program({"-d"});

  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << logs();
  ASSERT_TRUE(wait_for_line("[Main] Saved port " + saved_port + " not available, staying disconnected")) << logs();
  EXPECT_EQ(count_line("[Main] Auto-connecting to saved port: " + saved_port), 0);
  EXPECT_EQ(count_line("[Main] Auto-connecting to saved port: " + port), 0);
  // The streaming adapter is never spoken to.
  EXPECT_FALSE(device->wait_for("SetStreamModeV2", 1, 1.5)) << logs();

  int status = -1;
  auto took = close_and_time_the_end(status);
  ASSERT_TRUE(took) << "the program did not end after its window was closed\n" << logs();
  EXPECT_EQ(status, 0) << logs();
  EXPECT_LT(*took, kShutdownLimitS);
  EXPECT_EQ(read_settings().value("port", std::string()), saved_port);
}

}  // namespace
}  // namespace tavrel::e2e
