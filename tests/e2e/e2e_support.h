#pragma once
// Helpers of the end-to-end tests: a private X server per test (so that parallel tests
// never overlap windows), the real program started from a temporary copy of its folder,
// window lookup and screenshots through the X tools (xwininfo, xwd) with a reader for
// the XWD file format, and a window resize as a window manager would make it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::e2e {

namespace fs = std::filesystem;

// A started process; killed (and reaped) when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with the extra environment entries ("NAME=value") added to
  // the test's own, in cwd, standard output and error into log. False when it failed.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& cwd,
             const fs::path& log);
  // The same with standard output into out_log and standard error into err_log.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& cwd,
             const fs::path& out_log, const fs::path& err_log);
  // Waits at most timeout_s for the end; the exit status, or nothing while it runs.
  std::optional<int> wait(double timeout_s);
  void terminate();  // SIGTERM: SDL turns it into a request to close the window
  bool running();
  int pid() const { return pid_; }

 private:
  bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& cwd,
             const fs::path& out_log, const fs::path* err_log);

  int pid_ = -1;
  std::optional<int> status_;
};

// An Xvfb of its own, on a free display number. Its pointer starts parked in the
// bottom-right corner of the screen, away from where the program's window opens (the top
// left), so that nothing the program shows depends on where the pointer happens to be.
class PrivateX {
 public:
  PrivateX() = default;
  ~PrivateX();
  bool start(const fs::path& log);
  const std::string& display() const { return display_; }

 private:
  ChildProcess server_;
  std::string display_;
};

struct WindowInfo {
  std::string id;  // "0x400008"
  std::string title;
  int w = 0, h = 0;
};

// The first top-level window whose title starts with title_prefix.
std::optional<WindowInfo> find_window(const std::string& display, const std::string& title_prefix);

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

struct Screenshot {
  int w = 0, h = 0;
  std::vector<Rgb8> px;
  Rgb8 at(int x, int y) const { return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; }
};

// Reads an XWD file of a TrueColor visual (24 or 32 bits per pixel, either byte order).
std::optional<Screenshot> read_xwd(const fs::path& file);
// `xwd -id` of the window, read back.
std::optional<Screenshot> screenshot(const std::string& display, const std::string& window_id, const fs::path& scratch);

// Puts the pointer at (x, y) of the screen, as the user moving the mouse there would.
bool move_pointer(const std::string& display, int x, int y);
// Puts the pointer in the bottom-right corner of the screen, away from the window.
bool park_pointer(const std::string& display);
// The pointer's position on the screen.
std::optional<std::pair<int, int>> pointer_position(const std::string& display);

// Asks the X server to give the window a new size (as a window manager does when the
// user drags the frame); the program sees it as a resize of its window.
bool resize_window(const std::string& display, const std::string& window_id, int w, int h);

// Width and height from a PNG file's header.
std::optional<std::pair<int, int>> png_size(const fs::path& file);

// Output of a command run through the shell.
std::string run_capture(const std::string& command);

// Sends the window the close request that a window manager sends when the user clicks
// its close button: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
bool close_window(const std::string& display, const std::string& window_id);

// The whole content of a file (empty when it cannot be read), and its lines without
// their line ends.
std::string file_text(const fs::path& file);
std::vector<std::string> file_lines(const fs::path& file);

// Polls pred every 50 ms until it holds or timeout_s has passed; whether it held.
bool eventually(const std::function<bool()>& pred, double timeout_s = 20.0);

// A fresh folder under the temporary directory, named prefix + a random part.
fs::path make_temp_dir(const std::string& prefix);
// A random decimal text, for names that parallel tests must not share.
std::string random_tag();

// Puts the program's items (files and folders of the build's program folder) into dir, as
// the program folder of a run: files are hard-linked when possible (the executable is
// large), folders are copied so that the run may change them.
bool populate_program_dir(const fs::path& bin, const fs::path& dir, const std::vector<std::string>& items);

}  // namespace tavrel::e2e
