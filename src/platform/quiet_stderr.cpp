#include "platform/quiet_stderr.h"

#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace tavrel {

namespace {

std::mutex silence_lock;
int holders = 0;     // silencers alive; under silence_lock
int saved_fd = -1;   // the real standard error while holders > 0

// Points descriptor 2 at the null device and keeps the real one; false when it cannot.
bool redirect() {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return false;
  std::fflush(stderr);
  const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    ::close(null_fd);
    return false;
  }
  if (::dup2(null_fd, 2) < 0) {
    ::close(saved);
    ::close(null_fd);
    return false;
  }
  ::close(null_fd);
  saved_fd = saved;
  return true;
}

}  // namespace

StderrSilencer::StderrSilencer() {
  std::lock_guard<std::mutex> g(silence_lock);
  // A second silencer must not save the null device as the real standard error.
  if (holders == 0 && !redirect()) return;
  ++holders;
  ok_ = true;
}

StderrSilencer::~StderrSilencer() {
  if (!ok_) return;
  std::lock_guard<std::mutex> g(silence_lock);
  if (--holders > 0) return;
  std::fflush(stderr);
  ::dup2(saved_fd, 2);
  ::close(saved_fd);
  saved_fd = -1;
}

}  // namespace tavrel
