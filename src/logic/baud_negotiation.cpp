// Raising the line rate above 115200 baud, and watching a raised rate. Switched off as the
// program ships (ENABLE_BAUD_NEGOTIATION), so the link stays at 115200; built and tested
// so that it can be switched on.

#include <algorithm>

#include "app/settings.h"
#include "app/shared_state.h"
#include "link/protocol.h"
#include "logic/logic_thread.h"

namespace tavrel {

namespace {

// Ten milliseconds in nanoseconds: the minimum gap between keepalives, also added to the last send
// time by _next_keepalive_ns.
constexpr std::int64_t KEEPALIVE_INTERVAL_NS = 10'000'000;
// Reaching five on either counter, error packets or consecutive NACKs, starts a step down.
constexpr std::int64_t ERROR_THRESHOLD = 5;

// Most significant byte first: 115200 (0x0001C200) gives 00 01 C2 00.
Bytes be32(std::uint32_t v) {
  return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace

// Both counters are cleared with the rate change so that the new rate is judged from zero;
// otherwise the counts from the old rate would trigger another step down on the next supervision
// pass.
void LogicThread::_switch_baud(int baud) {
  _serial.set_baud(baud);
  _shared.with_lock([baud](SharedState& s) {
    s.baud_rate = baud;
    s.dbg_err_pkts = 0;
    s.dbg_consec_nacks = 0;
  });
}

void LogicThread::_run_baud_negotiation() { _run_baud_negotiation(protocol::BAUD_SEQUENCE); }

// The rates are tried in the given order, and the first acknowledged one is kept.
void LogicThread::_run_baud_negotiation(std::span<const int> rates) {
  if (_settings.get_bool("force_low_baud")) {
    _dbg("[Logic] force_low_baud \u2013 skipping baud negotiation");
    return;
  }
  // The adapter answers at the old rate; the port moves only after the acknowledgement.
  for (const int rate : rates) {
    const auto reply = _send_await(protocol::CMD_SET_BAUD, be32(static_cast<std::uint32_t>(rate)), _TIMEOUT_CMD);
    if (_is_ack(reply, protocol::CMD_SET_BAUD)) {
      _serial.set_baud(rate);
      _shared.with_lock([rate](SharedState& s) { s.baud_rate = rate; });
      _dbg("[Logic] First ACKed baud: " + std::to_string(rate));
      return;
    }
    _dbg("[Logic] Baud " + std::to_string(rate) + " not ACKed \u2013 trying next");
  }
  // No rate was acknowledged, so the port and the shared rate are both set back to BASE_BAUD.
  _serial.set_baud(BASE_BAUD);
  _shared.with_lock([](SharedState& s) { s.baud_rate = BASE_BAUD; });
  _dbg("[Logic] Baud negotiation failed \u2013 using 115200");
}

std::int64_t LogicThread::_next_keepalive_ns(std::int64_t last_keepalive_ns) const {
  return last_keepalive_ns + KEEPALIVE_INTERVAL_NS;
}

void LogicThread::_supervise_line_rate(std::int64_t now_ns, std::int64_t& last_keepalive_ns) {
  _supervise_line_rate(now_ns, last_keepalive_ns, protocol::BAUD_SEQUENCE);
}

void LogicThread::_supervise_line_rate(std::int64_t now_ns, std::int64_t& last_keepalive_ns,
                                       std::span<const int> rates) {
  // Keepalive: its replies are never read; the watchdog notices a silent adapter.
  if (now_ns - last_keepalive_ns >= KEEPALIVE_INTERVAL_NS) {
    _send(protocol::CMD_GET_CONNECTED);
    last_keepalive_ns = now_ns;
  }

  struct Counts {
    std::int64_t errs, nacks;
  };
  const Counts c = _shared.with_lock([](SharedState& s) { return Counts{s.dbg_err_pkts, s.dbg_consec_nacks}; });
  // With both counts below the threshold nothing changes.
  if (c.errs < ERROR_THRESHOLD && c.nacks < ERROR_THRESHOLD) return;

  _dbg("[Logic] Detected " + std::to_string(c.errs) + " error packets and " + std::to_string(c.nacks) +
       " consecutive NACKs");
  const int current_baud = _shared.with_lock([](SharedState& s) { return s.baud_rate; });
  const auto it = std::find(rates.begin(), rates.end(), current_baud);
  if (it != rates.end()) {
    // The target is the entry after the current rate; from the last entry it is BASE_BAUD.
    const int next_baud = (it + 1 != rates.end()) ? *(it + 1) : BASE_BAUD;
    _dbg("[Logic] Too many errors at " + std::to_string(current_baud) + " \u2013 dropping to " +
         std::to_string(next_baud));
    for (int attempt = 0; attempt < _RETRIES_SETBAUD; ++attempt) {
      const auto reply =
          _send_await(protocol::CMD_SET_BAUD, be32(static_cast<std::uint32_t>(next_baud)), _TIMEOUT_CMD);
      if (_is_ack(reply, protocol::CMD_SET_BAUD)) {
        _dbg("[Logic] SetBaud " + std::to_string(next_baud) + " ACKed \u2013 switching baud");
        _switch_baud(next_baud);
        return;
      }
    }
    // Every attempt went unacknowledged, so the link falls back to BASE_BAUD.
    _switch_baud(BASE_BAUD);
  } else if (current_baud != BASE_BAUD) {
    _switch_baud(BASE_BAUD);
  }
}

}  // namespace tavrel
