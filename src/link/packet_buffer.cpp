#include "link/packet_buffer.h"

#include <algorithm>
#include <chrono>

namespace tavrel {

namespace {
// Pace of the attempts that are not woken by a push; 1 ms keeps a waiting reply's
// latency small.
constexpr double POLL_INTERVAL_S = 0.001;
}  // namespace

PacketBuffer::PacketBuffer(std::size_t maxlen, Clock& clock)
    : _maxlen(std::max<std::size_t>(maxlen, 1)), _clock(clock) {}

void PacketBuffer::_expire_locked() {
  const std::int64_t cutoff_ns = _clock.now_ns() - SLOT_TIMEOUT_NS;
  while (!_buf.empty() && _buf.front().second < cutoff_ns) _buf.pop_front();
}

void PacketBuffer::push(protocol::Packet packet) {
  {
    std::lock_guard<std::mutex> g(_lock);
    _expire_locked();
    if (_buf.size() >= _maxlen) _buf.pop_front();
    _buf.emplace_back(std::move(packet), _clock.now_ns());
  }
  _pushed.notify_all();
}

template <typename Match>
std::optional<protocol::Packet> PacketBuffer::_pass_locked(Match match) {
  _expire_locked();
  auto it = std::find_if(_buf.begin(), _buf.end(), [&](const Entry& e) { return match(e.first); });
  if (it == _buf.end()) return std::nullopt;
  protocol::Packet packet = std::move(it->first);
  _buf.erase(it);
  return packet;
}

template <typename Match>
std::optional<protocol::Packet> PacketBuffer::_pop_waiting(double timeout, bool wake_on_push, Match match) {
  std::unique_lock<std::mutex> lk(_lock);
  if (!(timeout > 0)) return _pass_locked(match);  // also a NaN time-out: one attempt
  // Capped so that the conversion to nanoseconds cannot overflow (a century is plenty).
  const double wait_ns = std::min(timeout, 3.2e9) * 1e9;
  const std::int64_t deadline_ns = _clock.now_ns() + static_cast<std::int64_t>(wait_ns);
  // An injected clock moves only when someone sleeps on it, so it keeps the paced passes.
  const bool sleep_until_push = wake_on_push && &_clock == &steady_clock();
  // The deadline is tested before each pass only: a packet that lands during the last
  // wait waits for the next call.
  while (_clock.now_ns() < deadline_ns) {
    if (auto packet = _pass_locked(match)) return packet;
    if (wake_on_push && _wake_pending) {
      _wake_pending = false;
      return std::nullopt;
    }
    if (sleep_until_push) {
      // steady_clock() reads std::chrono::steady_clock, so its nanoseconds are that
      // clock's time points. A spurious wake-up only makes one more pass.
      _pushed.wait_until(lk, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns)));
    } else {
      lk.unlock();
      _clock.sleep_s(POLL_INTERVAL_S);
      lk.lock();
    }
  }
  return std::nullopt;
}

std::optional<protocol::Packet> PacketBuffer::pop_by_seq_id(int seq_id, double timeout) {
  // Replies keep the paced passes: the serial thread notes a reply's arrival in the shared
  // state just after handing it over here, and a waiter woken at once could run ahead of
  // that note. Replies are awaited only while a command is under way, never when idle.
  return _pop_waiting(timeout, false, [seq_id](const protocol::Packet& p) {
    return p.pkt_type != protocol::PKT_STREAM && p.seq_id == seq_id;
  });
}

std::optional<protocol::Packet> PacketBuffer::pop_next_stream(double timeout) {
  // The stream loop waits here in every pass until its next deadline; sleeping until a
  // push or a wake keeps an idle link from waking the logic thread at all.
  return _pop_waiting(timeout, true, [](const protocol::Packet& p) { return p.pkt_type == protocol::PKT_STREAM; });
}

void PacketBuffer::wake_stream_waiter() {
  {
    std::lock_guard<std::mutex> g(_lock);
    _wake_pending = true;
  }
  _pushed.notify_all();
}

std::size_t PacketBuffer::size() const {
  std::lock_guard<std::mutex> g(_lock);
  return _buf.size();
}

}  // namespace tavrel
