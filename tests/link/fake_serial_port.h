#pragma once
// A scripted serial port for what a pseudo-terminal cannot produce on demand: open
// failures of every kind, a write that fails half-way through the queue, a device that
// reports end of file, and a record of every call set_baud makes.

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_thread.h"
#include "platform/serial_port.h"

namespace tavrel::test {

// The far end of one fake device; the test keeps it while the thread owns the port.
struct FakeLine {
  std::mutex m;
  std::deque<Bytes> incoming;        // chunks the port will read, one per read
  std::vector<Bytes> writes;         // every write, in order
  std::vector<std::string> calls;    // drain / set_baud:<n> / discard / discard_output / close
  int fail_write_at = -1;            // index of the write that fails (-1: none)
  bool fail_drain = false;           // asking for the output queue fails
  std::size_t stuck_output = 0;      // bytes that never leave: the output wait never ends
  bool hang_up = false;              // the next waiting count fails
  bool eof_on_wait = false;          // wait_readable reports the device gone
  int opens = 0;
  std::size_t largest_read = 0;      // most bytes any one read asked for

  void feed(Bytes chunk) {
    std::lock_guard<std::mutex> g(m);
    incoming.push_back(std::move(chunk));
  }
  std::vector<Bytes> written() {
    std::lock_guard<std::mutex> g(m);
    return writes;
  }
  int open_count() {
    std::lock_guard<std::mutex> g(m);
    return opens;
  }
  std::size_t largest_read_size() {
    std::lock_guard<std::mutex> g(m);
    return largest_read;
  }
  std::vector<std::string> call_log() {
    std::lock_guard<std::mutex> g(m);
    return calls;
  }
};

class FakeSerialPort final : public SerialPort {
 public:
  FakeSerialPort(std::string name, std::shared_ptr<FakeLine> line) : name_(std::move(name)), line_(std::move(line)) {}

  const std::string& name() const override { return name_; }
  bool is_open() const override { return open_; }

  PortResult<std::size_t> bytes_waiting() override {
    std::lock_guard<std::mutex> g(line_->m);
    if (line_->hang_up) return gone();
    return line_->incoming.empty() ? std::size_t{0} : line_->incoming.front().size();
  }
  PortResult<Bytes> read(std::size_t max_bytes) override {
    std::lock_guard<std::mutex> g(line_->m);
    if (line_->hang_up) return gone();
    line_->largest_read = std::max(line_->largest_read, max_bytes);
    if (line_->incoming.empty()) return Bytes{};
    Bytes& front = line_->incoming.front();
    const std::size_t n = std::min(max_bytes, front.size());
    Bytes out(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty()) line_->incoming.pop_front();
    return out;
  }
  PortStatus write(std::span<const std::uint8_t> data) override {
    std::lock_guard<std::mutex> g(line_->m);
    const int index = static_cast<int>(line_->writes.size());
    if (index == line_->fail_write_at) {
      line_->fail_write_at = -1;
      line_->writes.emplace_back();  // the failed write is recorded empty
      return PortError{PortErrorKind::other, 5, "write failed"};
    }
    line_->writes.emplace_back(data.begin(), data.end());
    return std::nullopt;
  }
  // Waits in slices of 1 ms so that the wake-up descriptor is watched too.
  PortResult<bool> wait_readable(double timeout_s, int wake_fd) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(timeout_s < 0 ? 3600.0 : timeout_s));
    for (;;) {
      {
        std::lock_guard<std::mutex> g(line_->m);
        if (line_->eof_on_wait) return gone();
        if (!line_->incoming.empty() || line_->hang_up) return true;
      }
      pollfd p{wake_fd, POLLIN, 0};
      if (wake_fd >= 0 && ::poll(&p, 1, 0) > 0) return false;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // One "drain" per output wait of set_baud: the first look at the queue.
  PortResult<std::size_t> output_waiting() override {
    std::lock_guard<std::mutex> g(line_->m);
    if (!waiting_output_) line_->calls.push_back("drain");
    if (line_->fail_drain) return PortError{PortErrorKind::other, 5, "drain failed"};
    waiting_output_ = line_->stuck_output > 0;
    return line_->stuck_output;
  }
  PortStatus set_baud(int baud) override {
    std::lock_guard<std::mutex> g(line_->m);
    line_->calls.push_back("set_baud:" + std::to_string(baud));
    return std::nullopt;
  }
  PortStatus discard_input() override {
    std::lock_guard<std::mutex> g(line_->m);
    line_->calls.push_back("discard");
    return std::nullopt;
  }
  PortStatus discard_output() override {
    std::lock_guard<std::mutex> g(line_->m);
    line_->calls.push_back("discard_output");
    return std::nullopt;
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    std::lock_guard<std::mutex> g(line_->m);
    line_->calls.push_back("close");
  }

 private:
  static PortError gone() { return PortError{PortErrorKind::missing, 5, "The device was disconnected"}; }

  std::string name_;
  std::shared_ptr<FakeLine> line_;
  bool open_ = true;
  bool waiting_output_ = false;
};

// Opens fake devices by name; a name with a scripted error list fails with those errors,
// one per attempt (the last one repeats).
class FakePorts {
 public:
  std::shared_ptr<FakeLine> add(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    auto line = std::make_shared<FakeLine>();
    lines_[name] = line;
    return line;
  }
  void fail(const std::string& name, std::vector<PortError> errors) {
    std::lock_guard<std::mutex> g(m_);
    errors_[name] = std::deque<PortError>(errors.begin(), errors.end());
  }
  void heal(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    errors_.erase(name);
  }
  int attempts(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    return attempts_[name];
  }

  SerialThread::PortOpener opener() {
    return [this](const std::string& name, int) -> PortResult<std::unique_ptr<SerialPort>> {
      std::lock_guard<std::mutex> g(m_);
      ++attempts_[name];
      auto err = errors_.find(name);
      if (err != errors_.end() && !err->second.empty()) {
        PortError e = err->second.front();
        if (err->second.size() > 1) err->second.pop_front();
        return e;
      }
      auto line = lines_.find(name);
      if (line == lines_.end()) return PortError{PortErrorKind::missing, 2, "No such file or directory"};
      {
        std::lock_guard<std::mutex> lg(line->second->m);
        ++line->second->opens;
      }
      return std::unique_ptr<SerialPort>(std::make_unique<FakeSerialPort>(name, line->second));
    };
  }

 private:
  std::mutex m_;
  std::map<std::string, std::shared_ptr<FakeLine>> lines_;
  std::map<std::string, std::deque<PortError>> errors_;
  std::map<std::string, int> attempts_;
};

}  // namespace tavrel::test
