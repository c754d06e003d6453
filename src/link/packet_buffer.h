#pragma once
// The hand-over point between the serial thread, which pushes every valid V2 packet,
// and the threads that wait for replies (by sequence id) or take stream packets (oldest
// first). Small and bounded: at most `maxlen` entries, each dropped once it is older than
// half a second, so late, duplicate or unexpected packets never fill it for long.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "link/protocol.h"
#include "platform/clock.h"

namespace tavrel {

inline constexpr double SLOT_TIMEOUT_S = 0.5;
inline constexpr std::int64_t SLOT_TIMEOUT_NS = 500000000;

class PacketBuffer {
 public:
  // `clock` stamps entries and paces the waits; tests pass a FakeClock.
  explicit PacketBuffer(std::size_t maxlen = 16, Clock& clock = steady_clock());

  // Never blocks beyond the lock; a full buffer drops its oldest entry, whatever its type.
  void push(protocol::Packet packet);
  // The oldest packet that is not a stream packet and carries `seq_id`. A `timeout` of 0
  // or less makes one attempt; otherwise attempts repeat every 1 ms until the deadline.
  std::optional<protocol::Packet> pop_by_seq_id(int seq_id, double timeout);
  // The oldest stream packet, with the same time-out rule; on the real clock the waiter
  // sleeps until a push wakes it instead of looking every 1 ms (on an injected clock it
  // keeps the 1 ms pace, so that its time moves).
  std::optional<protocol::Packet> pop_next_stream(double timeout = 0.0);
  // Ends the current (or the next) wait of pop_next_stream early, once. The stream loop
  // sleeps there until its next deadline, so whatever else it must act on at once (a
  // user event, a closed port, a stop, a restarted adapter) wakes it through here.
  void wake_stream_waiter();

  // Entries held now (expired ones included until the next push or pass drops them).
  std::size_t size() const;

 private:
  using Entry = std::pair<protocol::Packet, std::int64_t>;  // packet, receive time (ns)

  template <typename Match>
  std::optional<protocol::Packet> _pop_waiting(double timeout, bool wake_on_push, Match match);
  template <typename Match>
  std::optional<protocol::Packet> _pass_locked(Match match);
  void _expire_locked();

  std::deque<Entry> _buf;
  std::size_t _maxlen;
  mutable std::mutex _lock;
  std::condition_variable _pushed;  // notified after every push and every wake
  bool _wake_pending = false;       // wake_stream_waiter called, not yet seen by a waiter
  Clock& _clock;
};

}  // namespace tavrel
