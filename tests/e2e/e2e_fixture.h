#pragma once
// A test fixture that runs the real program the way a user starts it: from a program
// folder of its own (a temporary copy), in an X server of its own, with the simulated
// adapter published under /dev/serial/by-id. Standard output and standard error are
// kept apart so that tests can read the debug lines and the error texts separately.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"

namespace tavrel::e2e {

// The window's title begins with the program's name and version.
inline constexpr const char* kWindowTitle = "Tavrel V2.0.0";

class ProgramE2E : public ::testing::Test {
 protected:
  struct Needs {
    bool x = true;        // a private X server
    bool adapter = true;  // the simulated adapter, published under /dev/serial/by-id
  };

  // Makes the program folder and what the test needs; skips the test when the machine
  // cannot give it (no Xvfb, no right to publish a port link).
  void prepare(const std::string& tag, Needs needs) {
    const fs::path bin = TAVREL_BIN_DIR;
    if (!fs::exists(bin / "tavrel")) GTEST_SKIP() << "the program is not built: " << (bin / "tavrel");
    if (needs.x && (!fs::exists("/usr/bin/Xvfb") || run_capture("command -v xwininfo").empty()))
      GTEST_SKIP() << "Xvfb and xwininfo are needed";
    dir = make_temp_dir("tavrel-e2e-" + tag + "-");
    ASSERT_TRUE(populate_program_dir(bin, dir, {"tavrel", "libtavrel_gtk.so", "libtavrel_https.so", "font.ttf", "font_mono.ttf", "font_license.txt", "images", "skins"}));
    if (needs.x) {
      ASSERT_TRUE(x.start(dir / "xvfb.log")) << file_text(dir / "xvfb.log");
    }
    if (needs.adapter) {
      sim = std::make_unique<sim::SimAdapter>();
      device = std::make_unique<sim::SimDevice>(*sim);
      link_name = "tavrel-e2e-" + tag + "-" + random_tag();
      if (!sim->publish_by_id(link_name)) {
        link_name.clear();
        GTEST_SKIP() << "cannot publish a link in /dev/serial/by-id (needs root)";
      }
      port = "/dev/serial/by-id/" + link_name;
    }
  }

  void TearDown() override {
    if (program.running()) {
      program.terminate();
      program.wait(10.0);
    }
    if (device) device->stop_stream();
    device.reset();
    sim.reset();
    std::error_code ec;
    if (!link_name.empty()) fs::remove("/dev/serial/by-id/" + link_name, ec);
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir, ec);
  }

  // Settings that keep a test run away from the network and from first-run dialogs.
  static nlohmann::json quiet_settings() {
    return {{"show_startup_help", false}, {"disable_update_check", true}, {"disable_fw_update_check", true}};
  }
  void write_settings(const nlohmann::json& s) const { std::ofstream(dir / "settings.json") << s.dump(2); }
  nlohmann::json read_settings() const {
    return nlohmann::json::parse(file_text(dir / "settings.json"), nullptr, false);
  }

  // Starts the program in its folder with args, in the test's X server when it has one.
  void start_program(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(dir / "tavrel").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    // Without an X server of its own the program gets none at all, never the test's.
    env.push_back("DISPLAY=" + x.display());
    ASSERT_TRUE(program.start(argv, env, dir, out_path(), err_path()));
  }

  fs::path out_path() const { return dir / "stdout.log"; }
  fs::path err_path() const { return dir / "stderr.log"; }
  std::string out_text() const { return file_text(out_path()); }
  std::string err_text() const { return file_text(err_path()); }
  std::vector<std::string> out_lines() const { return file_lines(out_path()); }
  // Both streams, for failure messages.
  std::string logs() const { return "--- stdout:\n" + out_text() + "--- stderr:\n" + err_text(); }

  int count_line(const std::string& line) const {
    int n = 0;
    for (const auto& l : out_lines()) n += l == line ? 1 : 0;
    return n;
  }
  // Waits until standard output holds the exact line at least n times.
  bool wait_for_line(const std::string& line, int n = 1, double timeout_s = 20.0) const {
    return eventually([&] { return count_line(line) >= n; }, timeout_s);
  }

  std::optional<WindowInfo> window() const { return find_window(x.display(), kWindowTitle); }

  fs::path dir;
  PrivateX x;
  std::unique_ptr<sim::SimAdapter> sim;
  std::unique_ptr<sim::SimDevice> device;
  std::string link_name, port;
  ChildProcess program;
};

}  // namespace tavrel::e2e
