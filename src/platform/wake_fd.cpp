#include "platform/wake_fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace tavrel {

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeFd::signal() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is readable already; nothing else can fail on an eventfd.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeFd::drain() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool WakeFd::wait(double timeout_s) const {
  if (!(timeout_s > 0)) return false;
  timeout_s = std::min(timeout_s, 3600.0);
  if (fd_ < 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(timeout_s));
    return false;
  }
  const double whole = std::floor(timeout_s);
  const timespec ts{static_cast<time_t>(whole), static_cast<long>((timeout_s - whole) * 1e9)};
  pollfd p{fd_, POLLIN, 0};
  // An interrupted wait ends early; callers treat the end of a wait as a time to look.
  return ::ppoll(&p, 1, &ts, nullptr) > 0;
}

}  // namespace tavrel
