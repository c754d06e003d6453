#pragma once
// The monotonic clock, injectable so that time-outs can be tested without sleeping.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tavrel {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds of a monotonic clock; never 0 in practice, so 0 can mean "never".
  virtual std::int64_t now_ns() const = 0;
  // Pauses the caller; a fake clock just moves its time on.
  virtual void sleep_s(double seconds) = 0;
};

class SteadyClock final : public Clock {
 public:
  std::int64_t now_ns() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void sleep_s(double seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

// The process-wide real clock.
inline Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

inline std::int64_t monotonic_ns() { return steady_clock().now_ns(); }

// A clock that moves only when told to (or when someone sleeps on it).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t start_ns = 1'000'000'000) : now_(start_ns) {}
  std::int64_t now_ns() const override { return now_.load(); }
  void sleep_s(double seconds) override { advance_s(seconds); }
  void advance_ns(std::int64_t ns) { now_ += ns; }
  void advance_s(double s) { now_ += static_cast<std::int64_t>(s * 1e9); }
  void set_ns(std::int64_t ns) { now_ = ns; }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace tavrel
