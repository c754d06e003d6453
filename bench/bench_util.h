#pragma once
// What the benchmarks share: a temporary folder, the CPU time of one named thread of this
// process (read from /proc, so the program under measurement needs no hooks), waiting on
// a condition, and percentiles of a sample.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace tavrel::bench {

namespace fs = std::filesystem;

// The tests' temporary folder (tests/temp_dir.h).
using test::TempDir;

inline double now_s() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

inline void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Polls pred every `step_s` until it holds or `timeout_s` has passed.
template <typename Pred>
bool wait_until(Pred pred, double timeout_s, double step_s = 0.002) {
  const double deadline = now_s() + timeout_s;
  while (now_s() < deadline) {
    if (pred()) return true;
    sleep_s(step_s);
  }
  return pred();
}

// The ids of this process's threads whose name (as the OS shows it, at most 15
// characters) is `name`.
inline std::vector<int> threads_named(std::string_view name) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) out.push_back(std::stoi(entry.path().filename().string()));
  }
  return out;
}

// One reading of a thread's use of the CPU.
struct ThreadCpu {
  std::int64_t run_ns = 0;      // time on a CPU (schedstat), nanoseconds
  std::int64_t ticks = 0;       // utime + stime (stat), clock ticks
  std::int64_t switches = 0;    // voluntary + involuntary context switches: roughly its wake-ups
};

// Linux reports utime and stime in USER_HZ ticks, 100 per second on every architecture
// that the program runs on.
inline constexpr double USER_HZ = 100.0;

inline std::optional<ThreadCpu> thread_cpu(int tid) {
  const fs::path dir = fs::path("/proc/self/task") / std::to_string(tid);
  ThreadCpu c;
  {
    std::ifstream in(dir / "stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The name field may hold spaces; the fields after it start past the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string tok; rest >> tok;) f.push_back(tok);
    // rest[0] is field 3 (state); utime and stime are fields 14 and 15.
    if (f.size() < 13) return std::nullopt;
    c.ticks = std::stoll(f[11]) + std::stoll(f[12]);
  }
  {
    std::ifstream in(dir / "schedstat");
    std::int64_t run = 0;
    if (in >> run) c.run_ns = run;
  }
  {
    std::ifstream in(dir / "status");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        c.switches += std::stoll(line.substr(line.find(':') + 1));
    }
  }
  return c;
}

// The one thread called `name`; throws when there is none or more than one.
inline int the_thread_named(std::string_view name) {
  const auto tids = threads_named(name);
  if (tids.size() != 1)
    throw std::runtime_error(std::to_string(tids.size()) + " threads named " + std::string(name));
  return tids.front();
}

// CPU use of a thread over a stretch of wall time, from two readings.
struct CpuShare {
  double pct_schedstat = 0;  // percent of one core
  double pct_ticks = 0;      // the same from utime + stime (10 ms resolution)
  double wakeups_per_s = 0;
};

inline CpuShare cpu_share(const ThreadCpu& a, const ThreadCpu& b, double wall_s) {
  CpuShare s;
  s.pct_schedstat = 100.0 * static_cast<double>(b.run_ns - a.run_ns) / 1e9 / wall_s;
  s.pct_ticks = 100.0 * static_cast<double>(b.ticks - a.ticks) / USER_HZ / wall_s;
  s.wakeups_per_s = static_cast<double>(b.switches - a.switches) / wall_s;
  return s;
}

// Nearest-rank percentile (p in 0..100) of an unsorted sample; 0 for an empty one.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = std::ceil(p / 100.0 * static_cast<double>(v.size()));
  const std::size_t idx = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(v.size()))) - 1;
  return v[idx];
}

}  // namespace tavrel::bench
