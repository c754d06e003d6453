// The simulated adapter's line: a pseudo-terminal master in raw mode, a reader thread that
// cuts and decodes what the program writes, and serialised (optionally chunked) writes.

#include "simadapter/sim_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tavrel::sim {

namespace {

// Reads errno at the moment it is called, so the message describes whichever system call failed
// last before it.
std::runtime_error os_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void pause_us(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

}  // namespace

// The generator starts from seed 1, so chunk sizes are reproducible even before set_chunking
// reseeds it. The master is non-blocking so that write_all and reader_loop wait in poll rather
// than in read or write, and O_NOCTTY keeps the pty from becoming this process's controlling
// terminal.
SimAdapter::SimAdapter() : rng_(1) {
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_fd_ < 0) throw os_error("posix_openpt");
  if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
    ::close(master_fd_);
    throw os_error("grantpt/unlockpt");
  }
  char name[128] = {};
  if (ptsname_r(master_fd_, name, sizeof name) != 0) {
    ::close(master_fd_);
    throw os_error("ptsname_r");
  }
  port_path_ = name;
  // Raw mode on the slave side (set through the master): no echo, no CR/LF translation,
  // so every byte crosses unchanged even before the program configures the port.
  termios tio{};
  if (tcgetattr(master_fd_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master_fd_, TCSANOW, &tio);
  }
  // Started last, once master_fd_ and port_path_ hold their final values, because the loop reads
  // master_fd_ at once.
  reader_ = std::thread([this] { reader_loop(); });
}

// The reader is joined before the descriptor is closed, so it never polls a closed descriptor.
// Closing under write_lock_ waits for a write in progress, and later writes see -1. After hang_up
// the reader is already joined and the descriptor is -1, so only the link removal still runs;
// removal errors are ignored.
SimAdapter::~SimAdapter() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  {
    std::lock_guard<std::mutex> g(write_lock_);
    if (master_fd_ >= 0) ::close(master_fd_);
    master_fd_ = -1;
  }
  for (const auto& link : links_) {
    std::error_code ec;
    std::filesystem::remove(link, ec);
  }
}

const std::string& SimAdapter::port_path() const { return port_path_; }

bool SimAdapter::publish_by_id(const std::string& name) { return publish_link("/dev/serial/by-id", name); }

bool SimAdapter::publish_link(const std::string& dir, const std::string& name) {
  namespace fs = std::filesystem;
  // A name that is empty or holds a slash is refused, so the link always lands directly inside
  // dir. A failure of create_directories is not checked here; it shows up as a create_symlink
  // failure, which alone decides the result because each call resets ec on success.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path link = fs::path(dir) / name;
  fs::remove(link, ec);
  fs::create_symlink(port_path_, link, ec);
  if (ec) return false;
  // Only links actually created are recorded, so the destructor removes nothing it did not make.
  links_.push_back(link.string());
  return true;
}

// Taken under write_lock_ so a write in progress finishes with the old rule; the same seed and
// limit give the same cut points on every run.
void SimAdapter::set_chunking(std::uint32_t seed, std::size_t max_chunk) {
  std::lock_guard<std::mutex> g(write_lock_);
  rng_.seed(seed);
  max_chunk_ = max_chunk;
}

// --- Writing -----------------------------------------------------------------------------

void SimAdapter::write_all(const std::uint8_t* data, std::size_t n) {
  // Called with write_lock_ held. A line nobody reads for two seconds drops the rest:
  // the simulator must never wedge a test.
  int waited_ms = 0;
  // waited_ms grows only on a 10 ms poll after EAGAIN or a zero write and is never reset, so the
  // two-second budget is the total of all stalls in this call, not of one stall. Errors other than
  // EINTR and EAGAIN abandon the rest at once.
  while (n > 0 && master_fd_ >= 0) {
    const ssize_t w = ::write(master_fd_, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    pollfd p{master_fd_, POLLOUT, 0};
    poll(&p, 1, 10);
    if ((waited_ms += 10) > 2000) return;
  }
}

// The lock is held across every chunk and pause, which is what keeps writes from different threads
// from interleaving.
void SimAdapter::write_raw(const Bytes& bytes) {
  std::lock_guard<std::mutex> g(write_lock_);
  if (master_fd_ < 0) return;
  if (max_chunk_ == 0) {
    write_all(bytes.data(), bytes.size());
    return;
  }
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Each chunk draws a fresh length and the last is clipped to what remains; with max_chunk_ 4
    // and ten bytes the cuts might be 3, 1, 4 and 2.
    std::uniform_int_distribution<std::size_t> dist(1, max_chunk_);
    const std::size_t len = std::min(dist(rng_), bytes.size() - pos);
    write_all(bytes.data() + pos, len);
    pos += len;
    // Long enough for the program's poll to wake and read the piece on its own.
    if (pos < bytes.size()) pause_us(300);
  }
}

void SimAdapter::send_v2(std::uint8_t pkt_type, std::uint16_t seq_id, const Bytes& payload) {
  write_raw(protocol::encode_for_tx(protocol::build_raw_packet(pkt_type, seq_id, payload)));
}

// The id is taken under write_lock_ and wraps from 65535 to 0.
void SimAdapter::send_stream(const Bytes& payload) {
  std::uint16_t seq;
  {
    std::lock_guard<std::mutex> g(write_lock_);
    seq = stream_seq_++;
  }
  send_v2(protocol::PKT_STREAM, seq, payload);
}

void SimAdapter::send_reply(std::uint16_t seq_id, const Bytes& payload) {
  send_v2(protocol::PKT_RESP, seq_id, payload);
}

// Written unencoded, unlike send_v2, which passes the packet through encode_for_tx.
void SimAdapter::send_legacy_ctrl(const Bytes& frame) {
  Bytes out = frame;
  out.push_back(protocol::PKT_DELIM);
  write_raw(out);
}

void SimAdapter::send_legacy_wii(const Bytes& frame) { send_legacy_ctrl(frame); }

void SimAdapter::send_legacy_text(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(protocol::PKT_DELIM);
  write_raw(out);
}

// One byte per character of binary_ctrl_to_list: '1' gives LEGACY_BIT_SET, any other character
// LEGACY_BIT_CLEAR.
Bytes SimAdapter::legacy_ctrl_frame(const Bytes& data) {
  Bytes out;
  for (char c : protocol::binary_ctrl_to_list(data))
    out.push_back(c == '1' ? protocol::LEGACY_BIT_SET : protocol::LEGACY_BIT_CLEAR);
  return out;
}

// The report fills decoded bytes from index 16 and is cut to 6 or 8 bytes, the rest stays 0. Each
// decoded byte becomes two, high nibble then low nibble, both in the upper half: 0xA7 gives 0xA0,
// 0x70. Output length is 2 + 2 * 22 = 46 or 2 + 2 * 24 = 50.
Bytes SimAdapter::legacy_wii_envelope(std::uint8_t type, const Bytes& report, bool long_form) {
  const std::size_t decoded_len = long_form ? 24 : 22;
  Bytes decoded(decoded_len, 0);
  for (std::size_t i = 0; i < report.size() && 16 + i < decoded_len; ++i) decoded[16 + i] = report[i];
  Bytes out{type, protocol::WII_MARKER};
  for (std::uint8_t b : decoded) {
    out.push_back(static_cast<std::uint8_t>(b & 0xF0));
    out.push_back(static_cast<std::uint8_t>((b & 0x0F) << 4));
  }
  return out;
}

// --- Reading -----------------------------------------------------------------------------

void SimAdapter::reader_loop() {
  std::uint8_t buf[4096];
  while (!stop_) {
    const int fd = master_fd_;
    if (fd < 0) break;
    pollfd p{fd, POLLIN, 0};
    // The 10 ms timeout bounds how long a set stop_ goes unnoticed; a timeout or an interrupted
    // poll simply loops.
    const int r = poll(&p, 1, 10);
    if (r <= 0) continue;
    if (p.revents & POLLIN) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        handle_incoming(buf, static_cast<std::size_t>(n));
        continue;
      }
    }
    // No slave side open (the program has not opened the port yet, or closed it):
    // the master reports a hang-up until it does. Wait without spinning.
    if (p.revents & (POLLHUP | POLLERR)) pause_us(2000);
  }
}

// rx_partial_ survives between calls, so a frame split across reads is joined before it is cut at
// the delimiter. Consecutive delimiters produce no frame. An undecodable frame is kept in
// rx_frames_ but never queued.
void SimAdapter::handle_incoming(const std::uint8_t* data, std::size_t n) {
  std::vector<protocol::Packet> decoded;
  std::function<void(const protocol::Packet&)> handler;
  {
    std::lock_guard<std::mutex> g(rx_lock_);
    rx_all_.insert(rx_all_.end(), data, data + n);
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] != protocol::PKT_DELIM) {
        rx_partial_.push_back(data[i]);
        continue;
      }
      if (rx_partial_.empty()) continue;
      rx_frames_.push_back(rx_partial_);
      if (auto raw = protocol::decode_from_rx(rx_partial_))
        if (auto pkt = protocol::parse_raw_packet(*raw)) decoded.push_back(std::move(*pkt));
      rx_partial_.clear();
    }
    // The handler is copied under rx_lock_ and called only after it is released, so a handler may
    // send replies or call set_command_handler without deadlock. With no handler, packets go to
    // commands_ and the handler loop below runs over an empty list.
    handler = handler_;
    if (!handler) {
      for (auto& pkt : decoded) commands_.push_back(std::move(pkt));
      decoded.clear();
    }
  }
  rx_cv_.notify_all();
  for (const auto& pkt : decoded) handler(pkt);
}

std::optional<protocol::Packet> SimAdapter::next_command(double timeout_s) {
  std::unique_lock<std::mutex> l(rx_lock_);
  // The predicate also sees packets queued before the call and guards against spurious wakeups.
  if (!rx_cv_.wait_for(l, std::chrono::duration<double>(timeout_s), [&] { return !commands_.empty(); }))
    return std::nullopt;
  protocol::Packet pkt = std::move(commands_.front());
  commands_.pop_front();
  return pkt;
}

void SimAdapter::set_command_handler(std::function<void(const protocol::Packet&)> handler) {
  std::lock_guard<std::mutex> g(rx_lock_);
  handler_ = std::move(handler);
}

std::vector<Bytes> SimAdapter::raw_frames_received() {
  std::lock_guard<std::mutex> g(rx_lock_);
  return rx_frames_;
}

Bytes SimAdapter::raw_bytes_received() {
  std::lock_guard<std::mutex> g(rx_lock_);
  return rx_all_;
}

// The exchange makes only the first call act. Called from the reader thread it cannot join itself;
// the destructor joins that thread later, since it stays joinable.
void SimAdapter::hang_up() {
  if (hung_up_.exchange(true)) return;
  stop_ = true;
  // From a command handler the reader is the calling thread: it ends on its own.
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
  std::lock_guard<std::mutex> g(write_lock_);
  if (master_fd_ >= 0) ::close(master_fd_);
  master_fd_ = -1;
}

}  // namespace tavrel::sim
