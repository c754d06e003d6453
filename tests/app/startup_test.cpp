// The real executable: command line, exit statuses, start-up with its settings file,
// migration and skins folder, and a clean shutdown when the window is closed.
//
// Each test copies the program with its resources into a private folder, since the
// program keeps settings.json beside itself; tests therefore never share a file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <thread>

#include "app/settings.h"
#include "app/test_util.h"

extern char** environ;

namespace tavrel {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

const fs::path kBinDir = TAVREL_BIN_DIR;

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

class Program {
 public:
  explicit Program(bool with_skins = true) {
    fs::copy_file(kBinDir / "tavrel", dir / "tavrel");
    for (const char* res : {"font.ttf", "font_mono.ttf", "font_license.txt", "images"})
      if (fs::exists(kBinDir / res)) fs::copy(kBinDir / res, dir / res, fs::copy_options::recursive);
    if (with_skins && fs::exists(kBinDir / "skins"))
      fs::copy(kBinDir / "skins", dir / "skins", fs::copy_options::recursive);
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void start(std::vector<std::string> args, bool no_display = false) {
    std::vector<std::string> env_store;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string kv = *e;
      if (kv.rfind("GSETTINGS_BACKEND=", 0) == 0 || kv.rfind("NO_AT_BRIDGE=", 0) == 0) continue;
      if (no_display && (kv.rfind("DISPLAY=", 0) == 0 || kv.rfind("WAYLAND_DISPLAY=", 0) == 0)) continue;
      env_store.push_back(kv);
    }
    env_store.push_back("GSETTINGS_BACKEND=memory");
    env_store.push_back("NO_AT_BRIDGE=1");
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string exe = (dir / "tavrel").string();
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The program writes settings.json beside itself, not in the working directory.
    posix_spawn_file_actions_addchdir_np(&fa, "/");
    int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_EQ(rc, 0);
  }

  // The exit status, or -1 when it did not end in time (or ended by a signal).
  int wait_exit(double timeout_s = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // Waits until standard output holds `text`.
  bool wait_output(const std::string& text, double timeout_s = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
      if (out().find(text) != std::string::npos) return true;
      if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return out().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Closing the window: SDL turns SIGTERM into a quit request, as for a close button. It
  // does so only once it has installed its handler, which a loaded machine may reach late:
  // wait until the process catches SIGTERM, so that the signal never kills it outright.
  void close_window() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && !catches_sigterm() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid_, SIGTERM);
  }

  bool catches_sigterm() const {
    std::string status = read_file(fs::path("/proc") / std::to_string(pid_) / "status");
    auto at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
    return (mask >> (SIGTERM - 1)) & 1ULL;
  }

  int run(std::vector<std::string> args, bool no_display = false) {
    start(std::move(args), no_display);
    return wait_exit();
  }

  pid_t pid() const { return pid_; }
  std::string out() const { return read_file(dir / "stdout.txt"); }
  std::string err() const { return read_file(dir / "stderr.txt"); }
  fs::path settings_path() const { return dir / "settings.json"; }

  TempDir dir;

 private:
  pid_t pid_ = -1;
};

class Startup : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinDir / "tavrel")) GTEST_SKIP() << "build the tavrel executable first";
  }
  void need_display() {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under scripts/with-display)";
  }
  // Starts with debug lines, waits until the window is ready and `until` was written
  // (what the test reads of the start-up, however slow the machine), then closes.
  void start_and_close(Program& p, const std::string& until = "") {
    p.start({"-d"});
    ASSERT_TRUE(p.wait_output("[Main] Loaded")) << p.out() << p.err();
    ASSERT_TRUE(p.wait_output("[Render] window ready")) << p.out() << p.err();
    if (!until.empty()) {
      ASSERT_TRUE(p.wait_output(until)) << p.out() << p.err();
    }
    p.close_window();
    EXPECT_EQ(p.wait_exit(), 0) << p.err();
  }
};

TEST_F(Startup, HelpPrintsUsageAndEndsWithZero) {
  for (const char* opt : {"-h", "--help"}) {
    Program p;
    EXPECT_EQ(p.run({opt}), 0);
    EXPECT_NE(p.out().find("Tavrel V2.0.0"), std::string::npos) << p.out();
    EXPECT_NE(p.out().find("-d,--debug"), std::string::npos);
    EXPECT_NE(p.out().find("Enable debug output"), std::string::npos);
    EXPECT_FALSE(fs::exists(p.settings_path()));
  }
}

TEST_F(Startup, UnknownArgumentEndsWithTwoBeforeAnythingElse) {
  for (const char* opt : {"--bogus", "-x", "extra"}) {
    Program p;
    EXPECT_EQ(p.run({opt}), 2) << opt;
    EXPECT_NE(p.err().find("Tavrel V2.0.0"), std::string::npos) << p.err();
    EXPECT_EQ(p.out(), "");
    EXPECT_FALSE(fs::exists(p.settings_path()));
  }
}

TEST_F(Startup, NoDisplayEndsWithOne) {
  Program p;
  EXPECT_EQ(p.run({"-d"}, /*no_display=*/true), 1);
  EXPECT_NE(p.err().find("Tavrel: "), std::string::npos);
}

TEST_F(Startup, FirstStartWritesSettingsAndRegistersTheSkinsFolder) {
  need_display();
  Program p;
  start_and_close(p);
  std::string out = p.out();
  EXPECT_NE(out.find("[Main] Auto-registered default \"skins\" directory\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Main] Loading skins\u2026\n"), std::string::npos);
  EXPECT_NE(out.find("[Main] Loaded "), std::string::npos);
  // Registration comes before the skins load, and the count follows it.
  EXPECT_LT(out.find("Auto-registered"), out.find("[Main] Loading skins"));
  EXPECT_LT(out.find("[Main] Loading skins"), out.find("[Main] Loaded "));
  const std::size_t count_at = out.find("[Main] Loaded ") + 14;
  const std::size_t count_end = out.find(" skins\n", count_at);
  ASSERT_NE(count_end, std::string::npos) << out;
  EXPECT_GT(count_end, count_at);
  for (std::size_t i = count_at; i < count_end; ++i) EXPECT_TRUE(out[i] >= '0' && out[i] <= '9') << out;
  // Start-up writes no other "[Main] " lines than these.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[Main] ", 0) != 0) continue;
    bool known = false;
    for (const char* start : {"[Main] Auto-registered default \"skins\" directory", "[Main] Loading skins\u2026",
                              "[Main] Loaded ", "[Main] Auto-connecting to saved port: ", "[Main] Saved port "})
      known = known || line.rfind(start, 0) == 0;
    EXPECT_TRUE(known) << line;
  }
  Settings s(p.settings_path().string());
  EXPECT_EQ(s["skins_dirs"], SettingsValue::array({"skins"}));

  // A second start finds the folder registered and changes nothing.
  std::string before = read_file(p.settings_path());
  start_and_close(p);
  EXPECT_EQ(p.out().find("Auto-registered"), std::string::npos);
  EXPECT_EQ(read_file(p.settings_path()), before);
}

TEST_F(Startup, SkinsFolderListedInAnotherSpellingIsNotAddedAgain) {
  need_display();
  Program p;
  std::string abs_other = p.dir.str() + "//skins/./";
  write_file(p.settings_path(), "{\"skins_dirs\": [\"" + abs_other + "\"]}");
  start_and_close(p);
  EXPECT_EQ(p.out().find("Auto-registered"), std::string::npos) << p.out();
  EXPECT_EQ(read_file(p.settings_path()), "{\"skins_dirs\": [\"" + abs_other + "\"]}");
}

TEST_F(Startup, VersionOneSettingsAreMigratedOnce) {
  need_display();
  Program p(/*with_skins=*/false);
  write_file(p.dir / "config.txt", "n64_dz=12\ntype=n64\nport=/dev/ttyNOPE9 - Adapter\n");
  start_and_close(p, "[Main] Saved port /dev/ttyNOPE9 not available, staying disconnected");
  EXPECT_FALSE(fs::exists(p.dir / "config.txt"));
  Settings s(p.settings_path().string());
  EXPECT_EQ(s["n64_dz"], 12);
  EXPECT_EQ(s["last_controller_type"], "n64");
  EXPECT_EQ(s["skins_dirs"], SettingsValue::array());  // no skins folder: left alone
  // The migrated port is not present: the program stays disconnected and keeps it.
  EXPECT_NE(p.out().find("[Main] Saved port /dev/ttyNOPE9 not available, staying disconnected"), std::string::npos)
      << p.out();
  EXPECT_EQ(s["port"], "/dev/ttyNOPE9");

  // With settings.json present, a new config.txt is neither read nor deleted.
  write_file(p.dir / "config.txt", "n64_dz=3\n");
  start_and_close(p);
  EXPECT_TRUE(fs::exists(p.dir / "config.txt"));
  EXPECT_EQ(Settings(p.settings_path().string())["n64_dz"], 12);
}

TEST_F(Startup, AFifoOrALinkToADeviceInPlaceOfTheSettingsNeitherBlocksTheStartNorIsTouched) {
  need_display();
  for (const char* file : {"settings.json", "config.txt"}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(file) + (fifo ? " as a FIFO" : " as a link to /dev/zero"));
      Program p(/*with_skins=*/false);
      const fs::path path = p.dir / file;
      if (fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      else
        fs::create_symlink("/dev/zero", path);
      const std::string before = test::entry_kind(path);
      // Its waits end with a failure: a start that blocks on the file fails here.
      start_and_close(p);
      EXPECT_EQ(test::entry_kind(path), before);
      if (std::string_view(file) == "settings.json") {
        EXPECT_NE(p.out().find("[Settings] Load error: "), std::string::npos) << p.out();
        EXPECT_NE(p.out().find("settings.json: Not a regular file\n"), std::string::npos) << p.out();
      } else {
        EXPECT_TRUE(fs::is_regular_file(p.settings_path()));  // the defaults, written at the first start
      }
    }
  }
}

TEST_F(Startup, AUserFolderNamedLikeALeftoverBesideTheSettingsStays) {
  need_display();
  Program p(/*with_skins=*/false);
  // A folder of the user's whose name has the form of an unpack folder of a crashed run
  // (no process ever has the id 99999999).
  const fs::path mine = p.dir / "settings.json.partial-99999999-0";
  fs::create_directory(mine);
  write_file(mine / "notes.txt", "mine");
  start_and_close(p);
  EXPECT_TRUE(fs::is_regular_file(p.settings_path()));
  EXPECT_EQ(read_file(mine / "notes.txt"), "mine");
}

std::string command_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  ::pclose(pipe);
  return text;
}

// Whether process pid has a top-level window whose title starts with `title` on the
// test's display (other tests may show windows of the same title there).
bool window_of_process(pid_t pid, const std::string& title) {
  std::istringstream tree(command_output("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  while (std::getline(tree, line)) {
    if (line.find("\"" + title) == std::string::npos) continue;
    std::istringstream fields(line);
    std::string id;
    fields >> id;
    if (id.rfind("0x", 0) != 0) continue;
    const std::string prop = command_output("xprop -id " + id + " _NET_WM_PID 2>/dev/null");
    if (prop.find("= " + std::to_string(pid) + "\n") != std::string::npos) return true;
  }
  return false;
}

TEST_F(Startup, WithoutDebugNoDebugLines) {
  need_display();
  Program p;
  p.start({});
  // Without debug lines, the window on the display says that the start-up ran (a close
  // request before the window's toolkit is up would end the program by the signal).
  bool shown = false;
  for (int i = 0; i < 1200 && !shown; ++i) {
    shown = window_of_process(p.pid(), "Tavrel V2.0.0");
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(shown) << p.err();
  p.close_window();
  EXPECT_EQ(p.wait_exit(), 0) << p.err();
  EXPECT_EQ(p.out().find("[Main]"), std::string::npos) << p.out();
  EXPECT_EQ(p.out().find("[Settings]"), std::string::npos);
}

}  // namespace
}  // namespace tavrel
