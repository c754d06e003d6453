#include "platform/quiet_stderr.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tavrel {

StderrSilencer::StderrSilencer() {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  std::fflush(stderr);
  const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    ::close(null_fd);
    return;
  }
  if (::dup2(null_fd, 2) < 0) {
    ::close(saved);
    ::close(null_fd);
    return;
  }
  ::close(null_fd);
  saved_fd_ = saved;
}

StderrSilencer::~StderrSilencer() {
  if (saved_fd_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_fd_, 2);
  ::close(saved_fd_);
}

}  // namespace tavrel
