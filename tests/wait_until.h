#pragma once
// Polling for a condition that another thread or process brings about. A time-out only
// bounds a failing test; the step trades how soon the wait sees the change for the CPU
// that asking takes (a window system is asked less often than a flag).

#include <chrono>
#include <thread>

namespace tavrel::test {

// Asks pred every `step` until it holds or timeout_s of real time have passed; answers
// pred's last answer.
template <typename Pred>
bool poll_until(Pred&& pred, double timeout_s, std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(step);
  }
  return pred();
}

}  // namespace tavrel::test
