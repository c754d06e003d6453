/*
 * Support code for the end-to-end tests: child processes started with posix_spawn and reaped by
 * polling, a private Xvfb server, Xlib and X command-line helpers for the pointer, window lookup,
 * resize, close and screenshots, and file, polling and temporary-folder utilities. ChildProcess
 * caches the exit status in status_ once wait reaps the child, and terminate, running and the
 * destructor consult that cache so a reaped process id is not signalled. PrivateX runs one
 * ChildProcess for Xvfb, learns its display name through a pipe and parks the pointer before tests
 * use the display. Screenshots go through xwd into a scratch file that read_xwd decodes into Rgb8
 * pixels.
 */
#include "e2e_support.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "wait_until.h"

// The test process's own environment, copied into each child by spawn.
extern char** environ;

namespace tavrel::e2e {

namespace {

// Reads four bytes at off as a big-endian value, e.g. bytes 00 00 02 80 give 640; callers keep
// off+3 inside d.
std::uint32_t be32(const std::vector<unsigned char>& d, std::size_t off) {
  return (std::uint32_t(d[off]) << 24) | (std::uint32_t(d[off + 1]) << 16) | (std::uint32_t(d[off + 2]) << 8) |
         std::uint32_t(d[off + 3]);
}

// Counts trailing zero bits, the shift that brings a colour mask's field down to bit 0: mask
// 0x00ff00 gives 8, and a zero mask gives 0.
int mask_shift(std::uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

// A child that was never reaped is killed and reaped here so it does not outlive the object; once
// status_ holds a value the pid is no longer this child's and is left alone.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                         const fs::path& cwd, const fs::path& log) {
  // Passing no error log makes spawn point descriptor 2 at the same file as descriptor 1.
  return spawn(argv, extra_env, cwd, log, nullptr);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                         const fs::path& cwd, const fs::path& out_log, const fs::path& err_log) {
  return spawn(argv, extra_env, cwd, out_log, &err_log);
}

bool ChildProcess::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                         const fs::path& cwd, const fs::path& out_log, const fs::path* err_log) {
  // The extra entries replace the test's own of the same name (DISPLAY above all).
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  // With extra_env {"DISPLAY=:7"}, an inherited DISPLAY=:0 is skipped and DISPLAY=:7 is appended
  // after the inherited entries.
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& x : extra_env) replaced = replaced || name_of(x) == name_of(entry);
    if (!replaced) env_store.push_back(entry);
  }
  for (const auto& e : extra_env) env_store.push_back(e);
  // These char* arrays point into env_store and argv_store, which stay alive until posix_spawn
  // returns; both end with the null pointer execve requires.
  std::vector<char*> envp, args;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = argv;
  for (auto& a : argv_store) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard input comes from /dev/null, so a child that reads it gets end of file at once rather
  // than sharing the test's input.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err_log)
    posix_spawn_file_actions_addopen(&fa, 2, err_log->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // File actions run in order in the child, so the log files are opened before the change of
  // directory.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path to the executable, not a bare
  // command name.
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // On failure pid_ and status_ keep their earlier values.
  if (rc != 0) return false;
  pid_ = pid;
  // Drops the status of an earlier child so wait and running look at the new one.
  status_.reset();
  return true;
}

// Polls waitpid every 20 ms until the deadline; the do-while makes wait(0.0) check exactly once. A
// death by signal is stored as 128 plus the signal, e.g. SIGTERM (15) gives 143.
std::optional<int> ChildProcess::wait(double timeout_s) {
  // A cached status is returned again without waitpid, since that pid was already reaped; with no
  // child started the result is empty.
  if (status_ || pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  do {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  // A timeout leaves the child running and unreaped, so a later wait can still collect it.
  return std::nullopt;
}

// Signals only while no status is cached and returns at once; callers follow it with wait.
void ChildProcess::terminate() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
}

// The zero timeout polls once, so this also reaps and caches a child that has just exited.
bool ChildProcess::running() { return pid_ > 0 && !wait(0.0); }

PrivateX::~PrivateX() {
  server_.terminate();
  server_.wait(5.0);
}

// The write end is inherited by Xvfb; closing the test's copy right after spawning lets read see
// end of file if Xvfb exits without writing a number.
bool PrivateX::start(const fs::path& log) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Xvfb writes the display number it found free to the descriptor it is given.
  std::string fd_text = std::to_string(fds[1]);
  // With -displayfd Xvfb picks a free display itself, so parallel tests need not agree on numbers;
  // -nolisten tcp keeps it local, -ac drops access control and -noreset stops it resetting when
  // its last client leaves.
  bool ok = server_.start({"/usr/bin/Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                           "-ac", "-noreset"},
                          {}, "/", log);
  ::close(fds[1]);
  if (!ok) {
    ::close(fds[0]);
    return false;
  }
  // Reads a byte at a time until a newline, end of file or 20 s; the non-blocking descriptor lets
  // the loop check the deadline between tries. Output "7\n" gives display ":7".
  std::string number;
  char c = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::read(fds[0], &c, 1);
    if (n == 1) {
      if (c == '\n') break;
      number += c;
    } else if (n == 0) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::close(fds[0]);
  // No digits means Xvfb ended or was too slow; the server is still stopped later by the
  // destructor.
  if (number.empty()) return false;
  display_ = ":" + number;
  // start succeeds only once the pointer sits on the screen's last pixel, which also shows that
  // the display accepts connections.
  return park_pointer(display_);
}

// Each call uses a connection of its own; XSync waits until the server has handled the warp, so a
// following query sees the new position.
bool move_pointer(const std::string& display, int x, int y) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

// Reads the screen size, moves the pointer and reads it back: on the 1280x1024 screen PrivateX
// starts, the target is (1279, 1023).
bool park_pointer(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
  XCloseDisplay(dpy);
  return move_pointer(display, w - 1, h - 1) && pointer_position(display) == std::make_pair(w - 1, h - 1);
}

// Gives root coordinates; XQueryPointer returns false when the pointer is on another screen, which
// gives an empty result.
std::optional<std::pair<int, int>> pointer_position(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return std::nullopt;
  Window root_back = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  const bool ok = XQueryPointer(dpy, DefaultRootWindow(dpy), &root_back, &child, &rx, &ry, &wx, &wy, &mask);
  XCloseDisplay(dpy);
  if (!ok) return std::nullopt;
  return std::make_pair(rx, ry);
}

// Runs command through the shell and gathers all of its standard output; the exit status is
// ignored and a popen failure gives an empty string.
std::string run_capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

// Returns the first window in xwininfo's tree whose title starts with title_prefix; the regex
// captures id, title, width and height, and lines it does not match are skipped.
std::optional<WindowInfo> find_window(const std::string& display, const std::string& title_prefix) {
  std::string tree = run_capture("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null");
  // Lines such as:   0x400008 "Tavrel V2.0.0 — Pad (640×420)": ("tavrel" "tavrel")  640x420+0+0  +0+0
  static const std::regex line_re(R"re(^\s*(0x[0-9a-fA-F]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-])re");
  std::istringstream in(tree);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, line_re)) continue;
    if (m[2].str().rfind(title_prefix, 0) != 0) continue;
    return WindowInfo{m[1].str(), m[2].str(), std::stoi(m[3].str()), std::stoi(m[4].str())};
  }
  return std::nullopt;
}

// After the header comes a colour map of 12 bytes per entry, then h rows of bpl bytes each.
std::optional<Screenshot> read_xwd(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Under 100 bytes the 25-word header cannot be present, so no be32 read below goes past the end.
  if (d.size() < 100) return std::nullopt;
  // The header is 25 big-endian 32-bit words, then the window name.
  const std::uint32_t header_size = be32(d, 0);
  // Offsets are byte positions of header words: 16 is word 4, 20 word 5, 28 word 7, 44 word 11 and
  // 48 word 12.
  const std::uint32_t w = be32(d, 16), h = be32(d, 20);
  const std::uint32_t byte_order = be32(d, 28);
  const std::uint32_t bpp = be32(d, 44), bpl = be32(d, 48);
  const std::uint32_t visual_class = be32(d, 52);
  const std::uint32_t rmask = be32(d, 56), gmask = be32(d, 60), bmask = be32(d, 64);
  const std::uint32_t ncolors = be32(d, 76);
  if (visual_class != 4 && visual_class != 5) return std::nullopt;  // TrueColor or DirectColor
  if (bpp != 24 && bpp != 32) return std::nullopt;
  // A 100-byte header with 256 colour entries puts the pixels at 100 + 3072 = 3172.
  const std::size_t off = header_size + std::size_t(ncolors) * 12;
  // This bound keeps every row read below inside d.
  if (d.size() < off + std::size_t(bpl) * h || w == 0 || h == 0) return std::nullopt;
  Screenshot s;
  s.w = static_cast<int>(w);
  s.h = static_cast<int>(h);
  s.px.resize(std::size_t(w) * h);
  // nb is 3 or 4 by the bpp check; each pixel's bytes are assembled in the file's byte order
  // before masking.
  const std::size_t nb = bpp / 8;
  const int rs = mask_shift(rmask), gs = mask_shift(gmask), bs = mask_shift(bmask);
  for (std::uint32_t y = 0; y < h; ++y) {
    const unsigned char* row = d.data() + off + std::size_t(y) * bpl;
    for (std::uint32_t x = 0; x < w; ++x) {
      const unsigned char* p = row + x * nb;
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < nb; ++i) {
        // Byte order 0 puts the first byte lowest: bytes 10 20 30 give 0x302010, the other order
        // gives 0x102030.
        if (byte_order == 0)  // LSBFirst
          v |= std::uint32_t(p[i]) << (8 * i);
        else
          v = (v << 8) | p[i];
      }
      // Each channel is masked and shifted down, e.g. rmask 0xff0000 on 0x302010 gives red 0x30.
      s.px[std::size_t(y) * w + x] =
          Rgb8{int((v & rmask) >> rs), int((v & gmask) >> gs), int((v & bmask) >> bs)};
    }
  }
  return s;
}

// A non-zero status from the shell, including when xwd is absent, gives an empty result before the
// scratch file is read.
std::optional<Screenshot> screenshot(const std::string& display, const std::string& window_id,
                                     const fs::path& scratch) {
  std::string cmd = "DISPLAY=" + display + " xwd -silent -id " + window_id + " -out '" + scratch.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return read_xwd(scratch);
}

bool resize_window(const std::string& display, const std::string& window_id, int w, int h) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  // window_id is hexadecimal text as find_window returns it; base 16 also accepts the 0x prefix,
  // so "0x400008" gives 4194312.
  Window win = static_cast<Window>(std::stoul(window_id, nullptr, 16));
  // Returns true once the request is sent, not when the window has taken the new size.
  XResizeWindow(dpy, win, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

bool close_window(const std::string& display, const std::string& window_id) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  Window win = static_cast<Window>(std::stoul(window_id, nullptr, 16));
  // Builds the WM_DELETE_WINDOW client message a window manager sends for a close button, so the
  // program handles it as a user's close.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With no event mask the message goes to the client that created the window.
  Status ok = XSendEvent(dpy, win, False, NoEventMask, &ev);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  // XSendEvent returns zero when the event could not be sent, which is reported as false.
  return ok != 0;
}

// A file that cannot be opened gives an empty string.
std::string file_text(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// getline drops each newline; a last line without one is still kept.
std::vector<std::string> file_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(file_text(file));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The fixture's line waits rely on this; the predicate is checked every 50 ms until it holds or
// timeout_s passes.
bool eventually(const std::function<bool()>& pred, double timeout_s) {
  return test::poll_until(pred, timeout_s, std::chrono::milliseconds(50));
}

// Seeded once, with the process id mixed into the high bits so parallel test processes draw
// different sequences; the mutex serialises threads, and the modulus keeps the tag to at most 12
// digits.
std::string random_tag() {
  static std::mutex m;
  static std::mt19937_64 gen{std::random_device{}() ^ (std::uint64_t(::getpid()) << 32)};
  std::lock_guard<std::mutex> g(m);
  return std::to_string(gen() % 1000000000000ull);
}

// create_directory returns false without an error when the name is taken, which leads to another
// random name; any other error throws.
fs::path make_temp_dir(const std::string& prefix) {
  for (;;) {
    fs::path dir = fs::temp_directory_path() / (prefix + random_tag());
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir;
    if (ec) throw fs::filesystem_error("cannot create a temporary folder", dir, ec);
  }
}

// Folders are copied recursively; files are hard-linked to save copying and copied where a link
// fails. A missing or failing item ends the call with false.
bool populate_program_dir(const fs::path& bin, const fs::path& dir, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    std::error_code ec;
    const fs::path from = bin / item, to = dir / item;
    if (fs::is_directory(from, ec)) {
      fs::copy(from, to, fs::copy_options::recursive, ec);
    } else {
      fs::create_hard_link(from, to, ec);
      if (ec) {
        ec.clear();
        fs::copy_file(from, to, ec);
      }
    }
    if (ec) return false;
  }
  return true;
}

// Only the first 24 bytes are read: bytes 1 to 3 must spell PNG, and width and height come from
// bytes 16 and 20.
std::optional<std::pair<int, int>> png_size(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::vector<unsigned char> d(24);
  if (!f.read(reinterpret_cast<char*>(d.data()), 24)) return std::nullopt;
  if (std::memcmp(d.data() + 1, "PNG", 3) != 0) return std::nullopt;
  return std::make_pair(static_cast<int>(be32(d, 16)), static_cast<int>(be32(d, 20)));
}

}  // namespace tavrel::e2e
