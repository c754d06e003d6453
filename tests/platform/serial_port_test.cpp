// The termios port layer on a pseudo-terminal: raw bytes both ways, waiting counts, baud
// changes, exclusive use, hang-ups, and the error kinds of failed opens.

#include "platform/serial_port.h"
#include "platform/wake_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The far end of a pseudo-terminal, as a USB adapter would be.
class PtyMaster {
 public:
  PtyMaster() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(grantpt(fd_), 0);
    EXPECT_EQ(unlockpt(fd_), 0);
    char name[128] = {};
    EXPECT_EQ(ptsname_r(fd_, name, sizeof name), 0);
    path_ = name;
  }
  ~PtyMaster() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& path() const { return path_; }
  void write(const Bytes& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  // Reads until `n` bytes came or 5 s passed.
  Bytes read(std::size_t n) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      std::uint8_t buf[256];
      const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (got > 0) out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

std::unique_ptr<SerialPort> open_ok(const std::string& path, int baud = 115200) {
  auto r = open_serial_port(path, baud);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text);
  return r.ok() ? std::move(r.value()) : nullptr;
}

std::size_t waiting_when_settled(SerialPort& port, std::size_t expected) {
  for (int i = 0; i < 500; ++i) {
    auto w = port.bytes_waiting();
    if (!w.ok()) return 0;
    if (w.value() >= expected) return w.value();
    port.wait_readable(0.01);
  }
  return port.bytes_waiting().ok() ? port.bytes_waiting().value() : 0;
}

TEST(SerialPort, RawBytesCrossUnchangedBothWays) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->name(), master.path());
  EXPECT_TRUE(port->is_open());

  // Line endings, control characters, flow-control bytes and high bytes: no translation.
  const Bytes all = {0x0D, 0x0A, 0x00, 0x03, 0x04, 0x11, 0x13, 0x1A, 0x7F, 0x80, 0xE1, 0xEC, 0xFF, 0x0D};
  master.write(all);
  ASSERT_EQ(waiting_when_settled(*port, all.size()), all.size());
  auto part = port->read(5);
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part.value(), Bytes(all.begin(), all.begin() + 5));
  auto rest = port->read(4096);
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(rest.value(), Bytes(all.begin() + 5, all.end()));
  auto none = port->read(4096);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty()) << "a read never waits";

  EXPECT_FALSE(port->write(all));
  EXPECT_EQ(master.read(all.size()), all);
  auto unsent = port->output_waiting();
  ASSERT_TRUE(unsent.ok());
  EXPECT_EQ(unsent.value(), 0u) << "everything written was taken";
  EXPECT_FALSE(port->discard_output());
}

TEST(SerialPort, LargeWritesGoOutWhole) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  Bytes big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  std::thread reader([&] { EXPECT_EQ(master.read(big.size()), big); });
  EXPECT_FALSE(port->write(big));
  reader.join();
}

TEST(SerialPort, WaitReadableWakesOnInput) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  auto quiet = port->wait_readable(0.001);
  ASSERT_TRUE(quiet.ok());
  EXPECT_FALSE(quiet.value());
  master.write({0x41});
  auto woken = port->wait_readable(5.0);
  ASSERT_TRUE(woken.ok());
  EXPECT_TRUE(woken.value());
  EXPECT_EQ(waiting_when_settled(*port, 1), 1u);
}

// A wait with no time limit ends on the wake-up descriptor, reporting no input, and leaves
// the wake-up for its owner to take.
TEST(SerialPort, WaitReadableEndsOnItsWakeUp) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  WakeFd wake;
  ASSERT_GE(wake.fd(), 0);
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wake.signal();
  });
  auto woken = port->wait_readable(-1.0, wake.fd());
  waker.join();
  ASSERT_TRUE(woken.ok());
  EXPECT_FALSE(woken.value());
  auto again = port->wait_readable(-1.0, wake.fd());
  ASSERT_TRUE(again.ok()) << "still signalled until drained";
  wake.drain();
  auto quiet = port->wait_readable(0.01, wake.fd());
  ASSERT_TRUE(quiet.ok());
  EXPECT_FALSE(quiet.value());
  master.write({0x42});
  auto input = port->wait_readable(-1.0, wake.fd());
  ASSERT_TRUE(input.ok());
  EXPECT_TRUE(input.value());
}

// The serial thread's pause while a burst of input gathers: a signal ends it long before
// its time, and stays for the poll that follows.
TEST(WakeFdWait, ASignalEndsThePauseAndStays) {
  using namespace std::chrono_literals;
  WakeFd wake;
  ASSERT_GE(wake.fd(), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wake.wait(0.02));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);

  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    wake.signal();
  });
  t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(wake.wait(120.0));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s) << "the signal did not end the pause";
  waker.join();
  EXPECT_TRUE(wake.wait(120.0)) << "still signalled until drained";
  wake.drain();
  EXPECT_FALSE(wake.wait(0.001));
}

TEST(SerialPort, BaudChangesAndInputDiscard) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  EXPECT_FALSE(port->set_baud(1000000));
  EXPECT_FALSE(port->set_baud(115200));
  auto bad = port->set_baud(12345);
  ASSERT_TRUE(bad.has_value());
  EXPECT_NE(bad->text.find("12345"), std::string::npos);

  master.write({1, 2, 3});
  ASSERT_EQ(waiting_when_settled(*port, 3), 3u);
  EXPECT_FALSE(port->discard_input());
  EXPECT_EQ(port->bytes_waiting().value(), 0u);
}

TEST(SerialPort, HangUpIsReportedAsTheDeviceGoingAway) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  master.close();
  auto waited = port->wait_readable(1.0);
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error().kind, PortErrorKind::missing);
  auto count = port->bytes_waiting();
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error().kind, PortErrorKind::missing);
  auto after = port->read(10);  // a tty answers 0 bytes here; the hang-up shows in the calls above
  EXPECT_TRUE(!after.ok() || after.value().empty());
  EXPECT_TRUE(port->write(Bytes{1}).has_value());
  port->close();
  port->close();
  EXPECT_FALSE(port->is_open());
}

TEST(SerialPort, ASecondOpenerIsToldThePortIsInUse) {
  PtyMaster master;
  auto first = open_ok(master.path());
  ASSERT_TRUE(first);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A refused opener must not lift the first owner's claim when it gives up.
    auto second = open_serial_port(master.path(), 115200);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, PortErrorKind::busy);
    EXPECT_NE(second.error().text.find("in use"), std::string::npos) << second.error().text;
  }
  first->close();
  EXPECT_TRUE(open_ok(master.path()));
}

TEST(SerialPort, FailedOpensCarryAKindAndTheOsText) {
  char dir_template[] = "/tmp/tavrel-port-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string file = dir + "/plain.txt";
  std::ofstream(file) << "not a tty";

  struct Case {
    std::string path;
    int baud;
    PortErrorKind kind;
    const char* text_part;
  } cases[] = {
      {dir + "/ttyGONE", 115200, PortErrorKind::missing, "No such file or directory"},
      {"", 115200, PortErrorKind::missing, "No port name"},
      {file, 115200, PortErrorKind::other, "Not a serial port"},
      {dir, 115200, PortErrorKind::other, "Is a directory"},
      {file, 1234, PortErrorKind::other, "Unsupported baud rate 1234"},
  };
  for (const auto& c : cases) {
    auto r = open_serial_port(c.path, c.baud);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().kind, c.kind) << c.path << ": " << r.error().text;
    EXPECT_NE(r.error().text.find(c.text_part), std::string::npos) << r.error().text;
  }
  std::filesystem::remove_all(dir);
}

TEST(SerialPort, ErrorKindsFromErrno) {
  struct Case {
    int err;
    PortErrorKind kind;
    const char* text_part;
  } cases[] = {
      {ENOENT, PortErrorKind::missing, "No such file or directory [errno 2]"},
      {ENODEV, PortErrorKind::missing, "[errno 19]"},
      {ENXIO, PortErrorKind::missing, "[errno 6]"},
      {EBUSY, PortErrorKind::busy, "The port is in use by another program"},
      // "permission" in the text is what the port error dialog looks for.
      {EACCES, PortErrorKind::permission, "Permission denied [errno 13]"},
      {EPERM, PortErrorKind::permission, "[errno 1]"},
      {EIO, PortErrorKind::other, "Input/output error"},
  };
  for (const auto& c : cases) {
    const PortError e = port_error_from_errno(c.err);
    EXPECT_EQ(e.kind, c.kind) << c.err;
    EXPECT_EQ(e.os_errno, c.err);
    EXPECT_NE(e.text.find(c.text_part), std::string::npos) << e.text;
  }
  EXPECT_EQ(port_error_from_errno(EIO, "Cannot read").text, "Cannot read: Input/output error [errno 5]");
  EXPECT_EQ(PORT_PERMISSION_HINT, "Add your user to the dialout group, then log in again.");
}

// set_baud discards input from the logic thread while the serial thread waits on the
// port without the port lock. Input that is flushed between the poll and the probe read
// must not look like a vanished device.
TEST(SerialPort, InputDiscardedDuringAWaitIsNoHangUp) {
  PtyMaster master;
  auto port = open_ok(master.path());
  ASSERT_TRUE(port);
  std::atomic<bool> stop{false};
  std::thread flusher([&] {
    while (!stop) port->discard_input();
  });
  int errors = 0;
  std::string first_error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    master.write({0x55});
    auto w = port->wait_readable(0.002);
    if (!w.ok()) {
      if (errors++ == 0) first_error = w.error().text;
    }
    port->read(4096);  // as the I/O loop does: input never piles up, whoever wins
  }
  stop = true;
  flusher.join();
  EXPECT_EQ(errors, 0) << first_error;
}

}  // namespace
}  // namespace tavrel
