// End-to-end timing of the real program: the executable runs in a real window (under the
// caller's X display; use scripts/with-display) with a saved port that is the simulated
// adapter, published as /dev/serial/by-id/<name> (needs write access to /dev/serial).
//
// It measures:
// - latency from the last byte of a controller stream packet written by the simulated
//   adapter to the first presented frame that shows that report (or, for reports that
//   no frame shows because a newer one came before the next frame, a newer one). The
//   program records every presented frame with the report it shows when started with
//   TAVREL_TRACE_PRESENT=<file>; each report carries its own sequence number in the
//   C-stick bytes, and presses or releases A, so that each one changes the picture;
// - CPU use of the whole program (utime + stime of all its threads, in % of one core)
//   while it runs at 60 frames a second in a 1280 by 720 window: connected with a steady
//   controller, with 1000 different reports a second, and with the adapter's screen
//   mirrored from a stream of delta encodings.
//
//   bash scripts/with-display build-rperf-rel/bin/bench_e2e_latency [options]
//     --bin DIR        folder of the tavrel executable and its resources
//                      (default: the folder of this executable)
//     --only NAME      run one scenario (see the table printed at the end)
//     --seconds N      measured interval of the CPU scenarios (default 10)
//     --size WxH       window size (default 1280x720)
//
// It also measures, for the goals of a sleeping program:
// - latency of isolated presses (one changed report, then silence longer than a frame),
//   median and 99th percentile ("isolated");
// - CPU per thread while connected and at rest ("steady"), at 1000 changing reports a
//   second ("reports1000"), and of a plain SDL program that fills and presents a window
//   surface of the same size 60 times a second, for comparison ("plainsdl");
// - resident memory after start-up, with the largest mappings ("memory");
// - time from start to the window on screen, of the program and of the plain SDL program
//   ("startup").
//
// Not a Google Benchmark: each scenario is one run of the real program, so its figures
// are wall-clock and process-wide.

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "x11_window_title.h"
#include "simadapter/screen_encode.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tavrel::Bytes;
using tavrel::monotonic_ns;
namespace sim = tavrel::sim;

constexpr std::int64_t NS_PER_S = 1'000'000'000;

// ---- The program as a child process ----

class Program {
 public:
  ~Program() { stop(); }

  bool start(const fs::path& exe, const fs::path& cwd, const std::vector<std::string>& extra_env, const fs::path& log,
             const std::vector<std::string>& args = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe.string();
    std::vector<std::string> arg_store = args;
    std::vector<char*> argv{path.data()};
    for (auto& a : arg_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ns_ = monotonic_ns();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    const int rc = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && !reaped(); }

  // SIGTERM (SDL turns it into a close request), then SIGKILL if it lingers.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && !reaped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (!reaped()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  int pid() const { return pid_; }
  std::int64_t started_ns() const { return started_ns_; }

 private:
  std::int64_t started_ns_ = 0;
  bool reaped() const {
    int st = 0;
    return ::waitpid(pid_, &st, WNOHANG) == pid_;
  }
  pid_t pid_ = -1;
};

// utime + stime of every thread of pid, in clock ticks, by thread name.
std::map<std::string, long long> thread_ticks(int pid) {
  std::map<std::string, long long> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::ifstream f(task.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string w; rest >> w;) fields.push_back(w);
    // After the name: state(0) ppid ... utime is field 14 of the line, index 11 here.
    if (fields.size() < 13) continue;
    out[name] += std::stoll(fields[11]) + std::stoll(fields[12]);
  }
  return out;
}

long long process_ticks(int pid) {
  std::ifstream f(fs::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  std::getline(f, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string w; rest >> w;) fields.push_back(w);
  return fields.size() < 13 ? 0 : std::stoll(fields[11]) + std::stoll(fields[12]);
}

struct CpuFigure {
  double total_pct = 0;
  std::vector<std::pair<std::string, double>> threads;  // busiest first
};

// The program's CPU use over `seconds` (shorter when keep_going turns false).
CpuFigure measure_cpu(int pid, double seconds, const std::function<bool()>& keep_going) {
  const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const auto before = thread_ticks(pid);
  const long long t0 = process_ticks(pid);
  const std::int64_t s0 = monotonic_ns();
  while (monotonic_ns() - s0 < static_cast<std::int64_t>(seconds * NS_PER_S) && keep_going())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const long long t1 = process_ticks(pid);
  const auto after = thread_ticks(pid);
  const double secs = static_cast<double>(monotonic_ns() - s0) / NS_PER_S;
  CpuFigure fig;
  fig.total_pct = 100.0 * static_cast<double>(t1 - t0) / hz / secs;
  for (const auto& [name, ticks] : after) {
    const long long d = ticks - (before.count(name) ? before.at(name) : 0);
    if (d > 0) fig.threads.emplace_back(name, 100.0 * static_cast<double>(d) / hz / secs);
  }
  std::sort(fig.threads.begin(), fig.threads.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return fig;
}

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

// Size of the program's window, from the X server.
std::optional<std::pair<int, int>> window_size() {
  const std::string tree = run_capture("xwininfo -root -tree 2>/dev/null");
  static const std::regex line_re(R"re(^\s*0x[0-9a-fA-F]+ "Tavrel[^"]*": \(.*\)\s+(\d+)x(\d+)[+-])re");
  std::istringstream in(tree);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, line_re)) return std::make_pair(std::stoi(m[1].str()), std::stoi(m[2].str()));
  }
  return std::nullopt;
}

// ---- Reports and their trace ----

// A GameCube report carrying its sequence number in the C-stick bytes, with A pressed in
// the odd ones, so that every report looks different from the one before; main stick and
// triggers at rest. Report 0 is the controller at rest.
Bytes gc_report(std::uint16_t seq) {
  return Bytes{static_cast<std::uint8_t>(seq & 1), 0x00, 0x80, 0x80, static_cast<std::uint8_t>(seq >> 8),
               static_cast<std::uint8_t>(seq & 0xFF), 0x00, 0x00};
}

Bytes gc_payload(const Bytes& report) { return sim::tagged_payload("cGC:", report); }

struct Presented {
  std::int64_t at_ns = 0;
  std::optional<std::uint16_t> seq;
};

std::vector<Presented> read_trace(const fs::path& file) {
  std::vector<Presented> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    long long ts = 0, at = 0;
    std::string hex;
    if (!(l >> ts >> at >> hex)) continue;
    Presented p;
    p.at_ns = at;
    if (hex.size() == 16) p.seq = static_cast<std::uint16_t>(std::stoul(hex.substr(8, 4), nullptr, 16));
    out.push_back(p);
  }
  return out;
}

struct Percentiles {
  std::size_t n = 0;
  double median_ms = 0, p99_ms = 0, max_ms = 0;
};

Percentiles percentiles(std::vector<std::int64_t> ns) {
  Percentiles p;
  p.n = ns.size();
  if (ns.empty()) return p;
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) {
    const std::size_t i = std::min(ns.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ns.size() - 1) + 0.5));
    return static_cast<double>(ns[i]) / 1e6;
  };
  p.median_ms = at(0.5);
  p.p99_ms = at(0.99);
  p.max_ms = static_cast<double>(ns.back()) / 1e6;
  return p;
}

struct LatencyFigure {
  Percentiles shown;    // reports that a presented frame shows
  Percentiles covered;  // every report: until a frame shows it or a newer one
  std::size_t reports = 0, frames = 0;
};

// `sent` holds the write time of sequence i at index i - first_seq.
LatencyFigure latency(const std::vector<Presented>& frames, std::uint16_t first_seq, const std::vector<std::int64_t>& sent) {
  LatencyFigure fig;
  fig.reports = sent.size();
  std::vector<std::int64_t> shown, covered;
  std::vector<bool> seen(sent.size(), false);
  // Frames in order of presentation; the sequence numbers grow (no wrap in one run).
  std::vector<std::pair<std::int64_t, std::size_t>> by_time;  // present time, report index
  for (const Presented& f : frames) {
    if (!f.seq) continue;
    const std::size_t idx = static_cast<std::uint16_t>(*f.seq - first_seq);
    if (idx >= sent.size()) continue;
    ++fig.frames;
    by_time.emplace_back(f.at_ns, idx);
    if (!seen[idx]) {
      seen[idx] = true;
      shown.push_back(f.at_ns - sent[idx]);
    }
  }
  // Covered: the first frame, presented after the report was written, whose report is
  // this one or a newer one.
  std::size_t j = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    while (j < by_time.size() && (by_time[j].second < i || by_time[j].first < sent[i])) ++j;
    if (j == by_time.size()) break;
    covered.push_back(by_time[j].first - sent[i]);
  }
  fig.shown = percentiles(std::move(shown));
  fig.covered = percentiles(std::move(covered));
  return fig;
}

// ---- One run of the program against the simulated adapter ----

struct Options {
  fs::path bin;
  std::string only;
  double cpu_seconds = 10;
  int win_w = 1280, win_h = 720;
};

class Run {
 public:
  Run(const Options& opt, bool trace) : opt_(opt) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tavrel-bench-e2e-" + std::to_string(rd()));
    fs::create_directories(dir_);
    for (const char* item : {"tavrel", "libtavrel_gtk.so", "libtavrel_https.so", "font.ttf", "font_mono.ttf", "font_license.txt", "images", "skins"}) {
      std::error_code ec;
      fs::copy(opt.bin / item, dir_ / item, fs::copy_options::recursive, ec);
      if (ec && std::string(item) == "tavrel") throw std::runtime_error("cannot copy the program: " + ec.message());
    }
    link_ = "tavrel-bench-" + std::to_string(::getpid());
    if (!adapter_.publish_by_id(link_)) throw std::runtime_error("cannot publish /dev/serial/by-id/" + link_);
    device_ = std::make_unique<sim::SimDevice>(adapter_);
    write_settings();
    trace_ = dir_ / "trace.txt";
    std::vector<std::string> env{"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    if (trace) env.push_back("TAVREL_TRACE_PRESENT=" + trace_.string());
    if (!program_.start(dir_ / "tavrel", dir_, env, dir_ / "tavrel.log")) throw std::runtime_error("cannot start the program");
  }

  ~Run() {
    program_.stop();
    device_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Waits until the program has initialised the adapter and switched it to V2 streaming.
  // Like the adapter, it streams (legacy frames first) until then; the stream stops once
  // the program is in its stream loop, and the scenario takes over.
  bool wait_streaming() {
    const Bytes rest = gc_report(0);
    device_->start_stream(50.0, gc_payload(rest), rest);
    const bool ok = device_->wait_for("SetStreamModeV2", 1, 30.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device_->stop_stream();
    return ok && program_.running();
  }

  sim::SimAdapter& adapter() { return adapter_; }
  Program& program() { return program_; }

  std::vector<Presented> stop_and_read_trace() {
    program_.stop();
    return read_trace(trace_);
  }

 private:
  void write_settings() {
    nlohmann::json sizes = nlohmann::json::object();
    // The shipped GameCube skin, by the name and by the image of its background.
    for (const char* id : {"Indigo", "background.png"}) sizes[std::string("skins/tavrel-gamecube:") + id] = {opt_.win_w, opt_.win_h};
    nlohmann::json s = {{"port", "/dev/serial/by-id/" + link_},
                        {"show_startup_help", false},
                        {"last_controller_type", "gamecube"},
                        {"skin_window_sizes", sizes}};
    std::ofstream(dir_ / "settings.json") << s.dump(2);
  }

  const Options& opt_;
  fs::path dir_, trace_;
  std::string link_;
  sim::SimAdapter adapter_;
  std::unique_ptr<sim::SimDevice> device_;
  Program program_;
};

// Sends `payload_of(i)` at `rate` a second for `seconds`, recording when each write
// ended.
std::vector<std::int64_t> stream(sim::SimAdapter& adapter, double rate, double seconds,
                                 const std::function<Bytes(std::size_t)>& payload_of) {
  std::vector<std::int64_t> sent;
  const auto period = std::chrono::duration<double>(1.0 / rate);
  const auto count = static_cast<std::size_t>(rate * seconds);
  sent.reserve(count);
  auto next = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    adapter.send_stream(payload_of(i));
    sent.push_back(monotonic_ns());
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
  return sent;
}

// Streams in the background while the CPU is measured over the middle of the stream.
CpuFigure cpu_while_streaming(Run& run, double rate, double seconds, const std::function<Bytes(std::size_t)>& payload_of) {
  std::atomic<bool> done{false};
  std::thread streamer([&] {
    stream(run.adapter(), rate, seconds + 2.0, payload_of);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  CpuFigure fig = measure_cpu(run.program().pid(), seconds, [&] { return !done.load(); });
  streamer.join();
  return fig;
}

void print_cpu(const char* what, const CpuFigure& fig) {
  std::printf("  CPU %-44s %6.2f%% of one core  (", what, fig.total_pct);
  for (std::size_t i = 0; i < fig.threads.size() && i < 12; ++i)
    std::printf("%s%s %.2f", i ? ", " : "", fig.threads[i].first.c_str(), fig.threads[i].second);
  std::printf(")\n");
  std::fflush(stdout);
}

void print_latency(const char* what, const LatencyFigure& fig) {
  std::printf("  latency %s: %zu reports, %zu frames presented\n", what, fig.reports, fig.frames);
  std::printf("    shown reports:  n=%zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", fig.shown.n, fig.shown.median_ms,
              fig.shown.p99_ms, fig.shown.max_ms);
  std::printf("    every report:   n=%zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", fig.covered.n,
              fig.covered.median_ms, fig.covered.p99_ms, fig.covered.max_ms);
  std::fflush(stdout);
}

bool check_window(const Options& opt) {
  const auto size = window_size();
  if (!size) {
    std::printf("  (window not found)\n");
    return false;
  }
  if (size->first != opt.win_w || size->second != opt.win_h)
    std::printf("  (window is %dx%d, not %dx%d)\n", size->first, size->second, opt.win_w, opt.win_h);
  return true;
}

// ---- Scenarios ----

using Scenario = std::function<void(const Options&)>;

void steady_controller(const Options& opt, double rate, const char* what) {
  Run run(opt, false);
  if (!run.wait_streaming()) throw std::runtime_error("the program did not initialise the adapter");
  check_window(opt);
  const Bytes same = gc_payload(gc_report(0));
  print_cpu(what, cpu_while_streaming(run, rate, opt.cpu_seconds, [&](std::size_t) { return same; }));
}

void moving_reports(const Options& opt, double rate, double seconds) {
  Run run(opt, true);
  if (!run.wait_streaming()) throw std::runtime_error("the program did not initialise the adapter");
  check_window(opt);
  constexpr std::uint16_t FIRST = 1;
  std::vector<std::int64_t> sent;
  std::atomic<bool> done{false};
  std::thread streamer([&] {
    sent = stream(run.adapter(), rate, seconds, [](std::size_t i) {
      return gc_payload(gc_report(static_cast<std::uint16_t>(FIRST + i)));
    });
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu_secs = std::min(opt.cpu_seconds, seconds - 2.0);
  const CpuFigure cpu = measure_cpu(run.program().pid(), cpu_secs, [&] { return !done.load(); });
  streamer.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last frames
  const std::vector<Presented> frames = run.stop_and_read_trace();
  char what[96];
  std::snprintf(what, sizeof what, "%.0f different reports/s", rate);
  print_cpu(what, cpu);
  print_latency(what, latency(frames, FIRST, sent));
}

void mirror(const Options& opt, double rate) {
  Run run(opt, false);
  if (!run.wait_streaming()) throw std::runtime_error("the program did not initialise the adapter");
  const std::vector<Bytes> frames = sim::menu_cursor_frames(64);
  std::vector<sim::ScreenForm> deltas;
  for (sim::ScreenForm f : sim::ALL_SCREEN_FORMS)
    if (sim::is_delta(f)) deltas.push_back(f);
  run.adapter().send_stream(*sim::screen_payload(sim::ScreenForm::Pixels, frames[0], frames[0]));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  check_window(opt);
  char what[96];
  std::snprintf(what, sizeof what, "screen mirror, %.0f delta payloads/s", rate);
  print_cpu(what, cpu_while_streaming(run, rate, opt.cpu_seconds, [&](std::size_t i) {
              const Bytes& prev = frames[i % frames.size()];
              const Bytes& next = frames[(i + 1) % frames.size()];
              const sim::ScreenForm form = deltas[i % deltas.size()];
              if (auto p = sim::screen_payload(form, prev, next)) return *p;
              return *sim::screen_payload(sim::ScreenForm::Rle, prev, next);
            }));
}


// ---- Goals of a sleeping program ----

// Isolated presses: each report differs from the one before (A toggles), and the next
// comes only after a silence longer than a frame, at a random phase of the frame clock.
void isolated_presses(const Options& opt, int count) {
  Run run(opt, true);
  if (!run.wait_streaming()) throw std::runtime_error("the program did not initialise the adapter");
  check_window(opt);
  constexpr std::uint16_t FIRST = 1;
  std::vector<std::int64_t> sent;
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> gap_us(40'000, 70'000);
  for (int i = 0; i < count; ++i) {
    run.adapter().send_stream(gc_payload(gc_report(static_cast<std::uint16_t>(FIRST + i))));
    sent.push_back(monotonic_ns());
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(rng)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<Presented> frames = run.stop_and_read_trace();
  char what[96];
  std::snprintf(what, sizeof what, "%d isolated presses", count);
  print_latency(what, latency(frames, FIRST, sent));
}

// Resident memory once the program has started and initialised the adapter, and the
// mappings that hold most of it.
void memory_after_startup(const Options& opt) {
  Run run(opt, false);
  if (!run.wait_streaming()) throw std::runtime_error("the program did not initialise the adapter");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string pid = std::to_string(run.program().pid());
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0 || line.rfind("RssAnon:", 0) == 0 || line.rfind("RssFile:", 0) == 0)
      std::printf("  %s\n", line.c_str());
  std::map<std::string, long> by_file;  // kB
  std::ifstream smaps("/proc/" + pid + "/smaps");
  std::string current;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream l(line);
    std::string first;
    l >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string perms, offset, dev, inode, path;
      l >> perms >> offset >> dev >> inode;
      std::getline(l, path);
      const auto start = path.find_first_not_of(' ');
      current = start == std::string::npos ? "[anon]" : path.substr(start);
    } else if (first == "Rss:") {
      long kb = 0;
      l >> kb;
      by_file[current] += kb;
    }
  }
  std::vector<std::pair<long, std::string>> top;
  for (const auto& [f, kb] : by_file) top.emplace_back(kb, f);
  std::sort(top.rbegin(), top.rend());
  for (std::size_t i = 0; i < top.size() && i < 10; ++i)
    std::printf("    %7ld kB  %s\n", top[i].first, top[i].second.c_str());
  bool gl = false;
  for (const auto& [f, kb] : by_file)
    gl = gl || f.find("libGLX") != std::string::npos || f.find("_dri.so") != std::string::npos ||
         f.find("libLLVM") != std::string::npos;
  std::printf("  GL driver mapped: %s\n", gl ? "yes" : "no");
  std::fflush(stdout);
}

// Waits for a top-level window whose name starts with `prefix` to be mapped; gives the
// monotonic time of its map, or nothing after `timeout_s`.
class MapWatch {
 public:
  MapWatch() : dpy_(XOpenDisplay(nullptr)) {
    // A window that is gone again before its name is read is no error of ours.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (dpy_) XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    if (dpy_) XSync(dpy_, False);
  }
  ~MapWatch() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  std::optional<std::int64_t> wait(const std::string& prefix, double timeout_s) {
    if (!dpy_) return std::nullopt;
    const std::int64_t until = monotonic_ns() + static_cast<std::int64_t>(timeout_s * NS_PER_S);
    while (monotonic_ns() < until) {
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type != MapNotify) continue;
        const std::int64_t at = monotonic_ns();
        if (name_of(ev.xmap.window).rfind(prefix, 0) == 0) return at;
      }
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      ::poll(&p, 1, 5);
    }
    return std::nullopt;
  }

 private:
  std::string name_of(Window w) { return x11_window_title(dpy_, w); }
  Display* dpy_;
};

fs::path self_exe() { return fs::read_symlink("/proc/self/exe"); }

// The plain SDL program: a window of the given size whose surface is filled and
// presented 60 times a second until it is closed.
int plain_sdl_child(int w, int h, bool no_gl) {
  if (no_gl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* win = SDL_CreateWindow("PlainSDL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
  if (!win) return 1;
  std::uint32_t frame = 0;
  for (bool quit = false; !quit;) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
      if (ev.type == SDL_QUIT) quit = true;
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (s) {
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, static_cast<Uint8>(frame), 40, 40));
      SDL_UpdateWindowSurface(win);
    }
    ++frame;
    SDL_Delay(16);
  }
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}

void plain_sdl(const Options& opt, bool no_gl) {
  Program p;
  MapWatch watch;
  const fs::path log = fs::temp_directory_path() / "tavrel-bench-plainsdl.log";
  std::vector<std::string> args{"--plain-sdl-child", std::to_string(opt.win_w) + "x" + std::to_string(opt.win_h)};
  if (no_gl) args.emplace_back("--no-gl");
  if (!p.start(self_exe(), fs::temp_directory_path(), {}, log, args)) throw std::runtime_error("cannot start");
  if (!watch.wait("PlainSDL", 10.0)) throw std::runtime_error("the plain SDL window did not appear");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  print_cpu(no_gl ? "plain SDL, fill+present 60/s, no GL" : "plain SDL, fill+present 60/s (SDL defaults)",
            measure_cpu(p.pid(), opt.cpu_seconds, [] { return true; }));
}

std::vector<double> startup_times(const std::function<bool(Program&)>& start, const std::string& prefix, int runs) {
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    Program p;
    MapWatch watch;
    if (!start(p)) throw std::runtime_error("cannot start");
    if (auto at = watch.wait(prefix, 15.0)) out.push_back(static_cast<double>(*at - p.started_ns()) / 1e6);
    p.stop();
  }
  std::sort(out.begin(), out.end());
  return out;
}

void startup(const Options& opt) {
  constexpr int RUNS = 7;
  auto report = [](const char* what, const std::vector<double>& ms) {
    if (ms.empty()) {
      std::printf("  start to window, %s: no window\n", what);
      return;
    }
    std::printf("  start to window, %-36s median %.1f ms  min %.1f ms  max %.1f ms  (%zu runs)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    std::fflush(stdout);
  };
  const fs::path log = fs::temp_directory_path() / "tavrel-bench-startup.log";
  report("plain SDL", startup_times(
                          [&](Program& p) {
                            return p.start(self_exe(), fs::temp_directory_path(), {}, log,
                                           {"--plain-sdl-child", std::to_string(opt.win_w) + "x" + std::to_string(opt.win_h)});
                          },
                          "PlainSDL", RUNS));
  // The program as a user starts it: a copy of its folder with the adapter connected.
  std::vector<double> ms;
  for (int i = 0; i < RUNS; ++i) {
    MapWatch watch;
    Run run(opt, false);
    if (auto at = watch.wait("Tavrel", 15.0)) ms.push_back(static_cast<double>(*at - run.program().started_ns()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  report("Tavrel", ms);
}

const std::vector<std::pair<std::string, Scenario>>& scenarios() {
  static const std::vector<std::pair<std::string, Scenario>> all{
      {"steady", [](const Options& o) { steady_controller(o, 2.0, "connected, steady controller, 2 reports/s"); }},
      {"steady1000", [](const Options& o) { steady_controller(o, 1000.0, "connected, steady controller, 1000 reports/s"); }},
      {"reports1000", [](const Options& o) { moving_reports(o, 1000.0, 22.0); }},
      {"reports50", [](const Options& o) { moving_reports(o, 50.0, 25.0); }},
      {"mirror60", [](const Options& o) { mirror(o, 60.0); }},
      {"mirror1000", [](const Options& o) { mirror(o, 1000.0); }},
      {"isolated", [](const Options& o) { isolated_presses(o, 300); }},
      {"plainsdl", [](const Options& o) { plain_sdl(o, false); }},
      {"plainsdl_nogl", [](const Options& o) { plain_sdl(o, true); }},
      {"memory", [](const Options& o) { memory_after_startup(o); }},
      {"startup", [](const Options& o) { startup(o); }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--plain-sdl-child") {
    int w = 1280, h = 720;
    std::sscanf(argv[2], "%dx%d", &w, &h);
    return plain_sdl_child(w, h, argc >= 4 && std::string(argv[3]) == "--no-gl");
  }
  Options opt;
  opt.bin = fs::read_symlink("/proc/self/exe").parent_path();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--bin") {
      opt.bin = fs::absolute(value());
    } else if (a == "--only") {
      opt.only = value();
    } else if (a == "--seconds") {
      opt.cpu_seconds = std::stod(value());
    } else if (a == "--size") {
      const std::string v = value();
      if (std::sscanf(v.c_str(), "%dx%d", &opt.win_w, &opt.win_h) != 2) {
        std::fprintf(stderr, "--size wants WxH\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "unknown option %s (see the head of bench/bench_e2e_latency.cpp)\n", a.c_str());
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: run it as  bash scripts/with-display %s\n", argv[0]);
    return 2;
  }
  if (!fs::exists(opt.bin / "tavrel")) {
    std::fprintf(stderr, "no tavrel in %s (use --bin)\n", opt.bin.c_str());
    return 2;
  }
  std::printf("tavrel from %s, window %dx%d\n", opt.bin.c_str(), opt.win_w, opt.win_h);
  int failures = 0;
  for (const auto& [name, run] : scenarios()) {
    if (!opt.only.empty() && opt.only != name) continue;
    std::printf("[%s]\n", name.c_str());
    std::fflush(stdout);
    try {
      run(opt);
    } catch (const std::exception& e) {
      std::printf("  failed: %s\n", e.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
