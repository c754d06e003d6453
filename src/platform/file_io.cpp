#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrel {

namespace {
constexpr char NOT_A_FILE[] = "Not a regular file";
}  // namespace

FileRead read_file_capped(const std::string& path, std::uintmax_t max_bytes) {
  FileRead out;
  // A FIFO or a device picked in a file dialog would block an ordinary open for good (a
  // FIFO until some writer comes along) or act on the device. Such a pick is refused
  // before anything is opened, and the open itself never waits, in case the path was
  // swapped for one meanwhile; the descriptor is then checked again.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    out.error = std::strerror(errno);
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.error = std::strerror(EISDIR);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error = NOT_A_FILE;
    return out;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    out.error = std::strerror(errno);
    return out;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) {
    out.error = std::strerror(errno);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : NOT_A_FILE;
    return out;
  }
  out.size = static_cast<std::uintmax_t>(st.st_size);
  if (out.size > max_bytes) return out;
  // Read to the end rather than trust the size: a file may change while it is read.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(max_bytes) + 1);
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = std::strerror(errno);
      return out;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.size = got;
  if (got > max_bytes) return out;
  buf.resize(got);
  out.data = std::move(buf);
  return out;
}

}  // namespace tavrel
