// Serial ports on POSIX termios. The same code drives a USB CDC device and a
// pseudo-terminal: raw mode, non-blocking reads, FIONREAD for the waiting count, and poll
// for hang-ups (a pty whose master closed, a USB device that was unplugged).
//
// Exclusive use: TIOCEXCL keeps other unprivileged programs out, and an advisory flock
// also keeps out a second opener that runs as root (which TIOCEXCL lets through).

#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace tavrel {

namespace {

struct BaudRow {
  int baud;
  speed_t speed;
};

constexpr BaudRow BAUD_TABLE[] = {
    {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
};

std::optional<speed_t> speed_for(int baud) {
  for (const auto& row : BAUD_TABLE)
    if (row.baud == baud) return row.speed;
  return std::nullopt;
}

PortError hang_up_error() {
  return PortError{PortErrorKind::missing, EIO, "The device was disconnected (hang-up)"};
}

PortError unsupported_baud(int baud) {
  return PortError{PortErrorKind::other, EINVAL, "Unsupported baud rate " + std::to_string(baud)};
}

constexpr int WRITE_STALL_MS = static_cast<int>(PORT_WRITE_STALL_S * 1000);

PortStatus configure(int fd, int baud) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return port_error_from_errno(errno, "Cannot read port settings");
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const auto speed = speed_for(baud);
  if (!speed) return unsupported_baud(baud);
  if (cfsetspeed(&tio, *speed) != 0) return port_error_from_errno(errno, "Cannot set baud rate");
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return port_error_from_errno(errno, "Cannot set port settings");
  return std::nullopt;
}

class TermiosPort final : public SerialPort {
 public:
  TermiosPort(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~TermiosPort() override { close(); }

  const std::string& name() const override { return name_; }
  bool is_open() const override { return fd_ >= 0; }

  PortResult<std::size_t> bytes_waiting() override {
    if (fd_ < 0) return closed_error();
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0) return error_from(errno);
    std::lock_guard<std::mutex> g(pending_lock_);
    return static_cast<std::size_t>(std::max(count, 0)) + pending_.size();
  }

  PortResult<std::vector<std::uint8_t>> read(std::size_t max_bytes) override {
    if (fd_ < 0) return closed_error();
    std::vector<std::uint8_t> out;
    std::size_t from_pending = 0;
    {
      std::lock_guard<std::mutex> g(pending_lock_);
      from_pending = std::min(max_bytes, pending_.size());
      out.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(from_pending));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(from_pending));
    }
    const std::size_t want = max_bytes - from_pending;
    if (want == 0) return out;
    out.resize(from_pending + want);
    for (;;) {
      const ssize_t n = ::read(fd_, out.data() + from_pending, want);
      if (n >= 0) {
        out.resize(from_pending + static_cast<std::size_t>(n));
        return out;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        out.resize(from_pending);
        return out;
      }
      return error_from(errno);
    }
  }

  PortStatus write(std::span<const std::uint8_t> data) override {
    if (fd_ < 0) return closed_error();
    std::size_t done = 0;
    int stalled_ms = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        stalled_ms = 0;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return error_from(errno);
      // Output buffer full: wait for room, watching for a hang-up meanwhile.
      pollfd p{fd_, POLLOUT, 0};
      const int r = poll(&p, 1, 100);
      if (r < 0 && errno != EINTR) return error_from(errno);
      if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return hang_up_error();
      if (r == 0 && (stalled_ms += 100) >= WRITE_STALL_MS)
        return PortError{PortErrorKind::other, ETIMEDOUT, "Write stalled: the device takes no data"};
    }
    return std::nullopt;
  }

  PortResult<bool> wait_readable(double timeout_s, int wake_fd) override {
    if (fd_ < 0) return closed_error();
    {
      std::lock_guard<std::mutex> g(pending_lock_);
      if (!pending_.empty()) return true;
    }
    // Taken before the poll: input that another thread discards after the poll saw it
    // leaves nothing to read, which must not pass for a vanished device.
    const unsigned discards_before = discards_.load();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    pollfd& p = fds[0];
    // Rounded up: a wait meant to reach a deadline must not end just before it.
    const int ms = timeout_s < 0 ? -1 : static_cast<int>(std::ceil(std::min(timeout_s, 3600.0) * 1000.0));
    const int r = poll(fds, wake_fd >= 0 ? 2 : 1, ms);
    if (r < 0) {
      if (errno == EINTR) return true;  // let the caller look
      return error_from(errno);
    }
    if (r == 0) return false;
    if (p.revents == 0) return false;  // woken
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return hang_up_error();
    if (!(p.revents & POLLIN)) return false;
    // With VMIN = VTIME = 0 a read of nothing gives 0 bytes, so 0 alone proves nothing;
    // but readable with nothing to count, and then 0 bytes, is a vanished device.
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0) return error_from(errno);
    if (count > 0) return true;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 0) {
      const bool discarded = discards_before % 2 != 0 || discards_.load() != discards_before;
      if (discarded) return false;
      return hang_up_error();
    }
    if (n == 1) {
      std::lock_guard<std::mutex> g(pending_lock_);
      pending_.push_back(byte);
      return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return error_from(errno);
    return false;
  }

  PortResult<std::size_t> output_waiting() override {
    if (fd_ < 0) return closed_error();
    int count = 0;
    if (ioctl(fd_, TIOCOUTQ, &count) != 0) return error_from(errno);
    return static_cast<std::size_t>(std::max(count, 0));
  }

  PortStatus set_baud(int baud) override {
    if (fd_ < 0) return closed_error();
    const auto speed = speed_for(baud);
    if (!speed) return unsupported_baud(baud);
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return error_from(errno);
    if (cfsetspeed(&tio, *speed) != 0) return error_from(errno);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return error_from(errno);
    return std::nullopt;
  }

  PortStatus discard_input() override {
    if (fd_ < 0) return closed_error();
    {
      std::lock_guard<std::mutex> g(pending_lock_);
      pending_.clear();
    }
    // Counted on entry and on exit (odd while a flush runs), so that a probe which finds
    // the input gone can tell a discard from a hang-up.
    discards_.fetch_add(1);
    const int flushed = tcflush(fd_, TCIFLUSH);
    const int err = errno;
    discards_.fetch_add(1);
    if (flushed != 0) return error_from(err);
    return std::nullopt;
  }

  PortStatus discard_output() override {
    if (fd_ < 0) return closed_error();
    if (tcflush(fd_, TCOFLUSH) != 0) return error_from(errno);
    return std::nullopt;
  }

  void close() override {
    if (fd_ < 0) return;
    // Only our own claims are released: a refused second opener must not lift the
    // exclusive mode of the program that holds the port.
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    if (locked_) flock(fd_, LOCK_UN);
    exclusive_ = locked_ = false;
    // The driver waits (up to half a minute) for unsent output at close; a device that
    // takes no data would hold the thread that closes it all that time.
    tcflush(fd_, TCOFLUSH);
    ::close(fd_);
    fd_ = -1;
    std::lock_guard<std::mutex> g(pending_lock_);
    pending_.clear();
  }

 private:
  // EIO and ENXIO on an open port mean the device is gone.
  static PortError error_from(int err) {
    if (err == EIO || err == ENXIO || err == ENODEV) {
      PortError e = port_error_from_errno(err, "The device was disconnected");
      e.kind = PortErrorKind::missing;
      return e;
    }
    return port_error_from_errno(err);
  }
  static PortError closed_error() { return PortError{PortErrorKind::other, EBADF, "The port is closed"}; }

  std::string name_;
  int fd_;
  // A byte read while probing for a hang-up; guarded because the probe runs in
  // wait_readable, which may overlap another thread's discard_input.
  std::mutex pending_lock_;
  std::vector<std::uint8_t> pending_;
  std::atomic<unsigned> discards_{0};  // twice the input discards begun; odd during one

 public:
  bool locked_ = false;     // holds the advisory flock
  bool exclusive_ = false;  // set TIOCEXCL
};

}  // namespace

PortError port_error_from_errno(int err, std::string_view what) {
  PortError e;
  e.os_errno = err;
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      e.kind = PortErrorKind::missing;
      break;
    case EBUSY:
    case EWOULDBLOCK:
      e.kind = PortErrorKind::busy;
      break;
    case EACCES:
    case EPERM:
      e.kind = PortErrorKind::permission;
      break;
    default:
      e.kind = PortErrorKind::other;
  }
  std::string os_text = std::strerror(err);
  if (e.kind == PortErrorKind::busy) os_text = "The port is in use by another program (" + os_text + ")";
  // The port error dialog recognises refusals by the word "permission".
  if (e.kind == PortErrorKind::permission && err != EACCES) os_text += " (no permission to use the port)";
  e.text = what.empty() ? os_text : std::string(what) + ": " + os_text;
  e.text += " [errno " + std::to_string(err) + "]";
  return e;
}

PortResult<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name, int baud) {
  if (name.empty()) return PortError{PortErrorKind::missing, ENOENT, "No port name given"};
  if (!speed_for(baud)) return unsupported_baud(baud);
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return port_error_from_errno(errno);
  auto port = std::make_unique<TermiosPort>(name, fd);
  if (!isatty(fd)) return PortError{PortErrorKind::other, ENOTTY, "Not a serial port: " + name};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return port_error_from_errno(errno == EWOULDBLOCK ? EBUSY : errno);
  port->locked_ = true;
  if (ioctl(fd, TIOCEXCL) != 0) return port_error_from_errno(errno);
  port->exclusive_ = true;
  if (auto err = configure(fd, baud)) return *err;
  return std::unique_ptr<SerialPort>(std::move(port));
}

bool is_port_permission_error(std::string_view error) {
  std::string l(error);
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view kw : {"permission", "access denied", "access is denied", "errno 13"})
    if (l.find(kw) != std::string::npos) return true;
  return false;
}

}  // namespace tavrel
