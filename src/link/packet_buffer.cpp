#include "link/packet_buffer.h"

#include <algorithm>

namespace tavrel {

namespace {
// Takers poll rather than being woken, so that push stays a short critical section on
// the serial thread; 1 ms keeps a waiting reply's latency small.
constexpr double POLL_INTERVAL_S = 0.001;
}  // namespace

PacketBuffer::PacketBuffer(std::size_t maxlen, Clock& clock)
    : _maxlen(std::max<std::size_t>(maxlen, 1)), _clock(clock) {}

void PacketBuffer::_expire_locked() {
  const std::int64_t cutoff_ns = _clock.now_ns() - SLOT_TIMEOUT_NS;
  while (!_buf.empty() && _buf.front().second < cutoff_ns) _buf.pop_front();
}

void PacketBuffer::push(protocol::Packet packet) {
  std::lock_guard<std::mutex> g(_lock);
  _expire_locked();
  if (_buf.size() >= _maxlen) _buf.pop_front();
  _buf.emplace_back(std::move(packet), _clock.now_ns());
}

template <typename Match>
std::optional<protocol::Packet> PacketBuffer::_pass(Match match) {
  std::lock_guard<std::mutex> g(_lock);
  _expire_locked();
  auto it = std::find_if(_buf.begin(), _buf.end(), [&](const Entry& e) { return match(e.first); });
  if (it == _buf.end()) return std::nullopt;
  protocol::Packet packet = std::move(it->first);
  _buf.erase(it);
  return packet;
}

template <typename Match>
std::optional<protocol::Packet> PacketBuffer::_pop_waiting(double timeout, Match match) {
  if (!(timeout > 0)) return _pass(match);  // also a NaN time-out: one attempt
  // Capped so that the conversion to nanoseconds cannot overflow (a century is plenty).
  const double wait_ns = std::min(timeout, 3.2e9) * 1e9;
  const std::int64_t deadline_ns = _clock.now_ns() + static_cast<std::int64_t>(wait_ns);
  // The deadline is tested before each pass only: a packet that lands during the last
  // sleep waits for the next call.
  while (_clock.now_ns() < deadline_ns) {
    if (auto packet = _pass(match)) return packet;
    _clock.sleep_s(POLL_INTERVAL_S);
  }
  return std::nullopt;
}

std::optional<protocol::Packet> PacketBuffer::pop_by_seq_id(int seq_id, double timeout) {
  return _pop_waiting(timeout, [seq_id](const protocol::Packet& p) {
    return p.pkt_type != protocol::PKT_STREAM && p.seq_id == seq_id;
  });
}

std::optional<protocol::Packet> PacketBuffer::pop_next_stream(double timeout) {
  return _pop_waiting(timeout, [](const protocol::Packet& p) { return p.pkt_type == protocol::PKT_STREAM; });
}

std::size_t PacketBuffer::size() const {
  std::lock_guard<std::mutex> g(_lock);
  return _buf.size();
}

}  // namespace tavrel
