// The STREAMING state: drain stream packets, notice a restarted adapter, take one
// user-interface event per tick, watch the line rate and the valid-packet watchdog, and
// publish the packet rate. Also the per-prefix payload statistics printed when the port
// goes away.
//
// A pass's only wait is for the next stream packet, and it lasts until the earliest
// deadline of the pass's timed steps. What else needs a pass at once (a user event, a
// closed port, a stop, legacy data from a restarted adapter) wakes that wait, so an idle
// link costs about one pass a second instead of one every few milliseconds.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <numeric>
#include <vector>

#include "app/shared_state.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "logic/logic_thread.h"
#include "logic/stream_payload.h"

namespace tavrel {

namespace {

constexpr std::int64_t UI_INTERVAL_NS = 10'000'000;       // one user-interface tick
constexpr std::int64_t WATCHDOG_NS = 2'000'000'000;       // silence that ends the stream
constexpr std::int64_t RATE_WINDOW_NS = 1'000'000'000;    // packet-rate window
constexpr Rgb NOTICE_COLOR{220, 200, 120};

// The payload's prefix for the size statistics: the bytes before the first ':' as ASCII
// (bytes above 0x7F as U+FFFD), or the hex of the first 16 bytes when there is no colon.
std::string sample_prefix(const Bytes& payload) {
  const auto colon = std::find(payload.begin(), payload.end(), ':');
  std::string out;
  if (colon != payload.end()) {
    for (auto it = payload.begin(); it != colon; ++it) {
      if (*it > 0x7F)
        out += "\xEF\xBF\xBD";
      else
        out += static_cast<char>(*it);
    }
    return out;
  }
  const std::size_t n = std::min<std::size_t>(payload.size(), 16);
  for (std::size_t i = 0; i < n; ++i) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", payload[i]);
    out += buf;
  }
  return out;
}

// Half-integers print as "12.0" / "12.5", whole medians of an odd count as "12".
std::string median_text(std::vector<std::int64_t> sizes) {
  std::sort(sizes.begin(), sizes.end());
  const std::size_t n = sizes.size();
  if (n % 2 == 1) return std::to_string(sizes[n / 2]);
  const std::int64_t sum = sizes[n / 2 - 1] + sizes[n / 2];
  const std::int64_t whole = sum / 2;
  return std::to_string(whole) + ((sum % 2 != 0) ? ".5" : ".0");
}

}  // namespace

std::string LogicThread::_run_stream_mode() {
  const std::int64_t entry_ns = _clock.now_ns();
  std::int64_t last_ui_ns = entry_ns;
  std::int64_t perf_last_ns = entry_ns;
  std::int64_t perf_pkts = 0;
  std::int64_t last_keepalive_ns = entry_ns;
  std::int64_t next_ns = 0;  // when the next pass is due; the first pass only looks

  for (;;) {
    // 1. Stop check.
    if (_quit.is_set()) return "disconnected";

    // 2. Port check.
    if (!_serial.is_connected()) {
      if (PRINT_STREAM_SUMMARY) {
        try {
          _print_stream_summary_and_clear();
        } catch (const std::exception& e) {
          _dbg(std::string("[Logic] Error printing stream summary: ") + e.what());
        }
      }
      _dbg("[Logic] Serial port disconnected");
      return "disconnected";
    }

    // 3. Stream intake: everything waiting, before anything else of the pass. Never a
    // busy pass: a deadline that is already due waits a tenth of a millisecond.
    const double wait_s =
        next_ns == 0 ? 0.0 : static_cast<double>(std::max<std::int64_t>(next_ns - _clock.now_ns(), 100'000)) / 1e9;
    for (auto pkt = _rx.pop_next_stream(wait_s); pkt; pkt = _rx.pop_next_stream(0.0)) {
      const std::int64_t now_pkt_ns = _clock.now_ns();
      _shared.with_lock([now_pkt_ns](SharedState& s) { s.last_stream_pkt_ns = now_pkt_ns; });
      if (PRINT_STREAM_SUMMARY && pkt->pkt_type == protocol::PKT_STREAM) _add_stream_sample(pkt->payload);
      _process_getdata_response(*pkt);
      ++perf_pkts;
    }

    // 4. Restart check: legacy data while we hold the adapter to be in V2 mode.
    const bool restarted = _shared.with_lock([](SharedState& s) {
      const bool flag = s.unexpected_legacy_pkt;
      s.unexpected_legacy_pkt = false;
      return flag && s.normal_mode && s.device_supports_cmds;
    });
    if (restarted) {
      _dbg("[Logic] Unexpected legacy packet in normal mode \u2013 triggering re-init");
      _set_status("Device restarted \u2013 re-initialising\u2026", NOTICE_COLOR, 3.0);
      return "reinit";
    }

    // 5.
    const std::int64_t now_ns = _clock.now_ns();

    // 6. User-interface tick: at most one event.
    if (now_ns - last_ui_ns >= UI_INTERVAL_NS) {
      last_ui_ns = now_ns;
      if (auto ev = _take_ui_event()) {
        if (auto result = _dispatch_streaming(*ev)) return *result;
      }
    }

    // 7. Line-rate supervision, only above the base rate.
    const int current_baud = _shared.with_lock([](SharedState& s) { return s.baud_rate; });
    const bool supervising = current_baud > BASE_BAUD;
    if (supervising) _supervise_line_rate(now_ns, last_keepalive_ns);

    // 8. Watchdog: off only while legacy plain text is the live display source.
    struct WatchdogView {
      std::int64_t last_valid;
      bool normal;
      bool ascii_live;
    };
    const WatchdogView w = _shared.with_lock([](SharedState& s) {
      return WatchdogView{s.last_valid_pkt_ns, s.normal_mode, s.legacy_ascii_live};
    });
    const bool timeout_enabled = w.normal || !w.ascii_live;
    if (timeout_enabled && w.last_valid != 0 && now_ns - w.last_valid >= WATCHDOG_NS) {
      _dbg("[Logic] No valid packets for >2s; returning to CONNECTING state");
      _serial.set_baud(BASE_BAUD);
      _shared.with_lock([](SharedState& s) { s.baud_rate = BASE_BAUD; });
      _clear_device_runtime_state();
      _set_status("Waiting for device...", NOTICE_COLOR, 2.0);
      return "reconnect";
    }

    // 9. Packet-rate window.
    if (now_ns - perf_last_ns >= RATE_WINDOW_NS) {
      const double dt = std::max(0.000001, static_cast<double>(now_ns - perf_last_ns) / 1e9);
      const double pps = static_cast<double>(perf_pkts) / dt;
      _shared.with_lock([pps](SharedState& s) { s.rx_stream_pps = pps; });
      perf_last_ns = now_ns;
      perf_pkts = 0;
    }

    // The next pass comes at the earliest deadline of the steps above. One that moved
    // meanwhile (a newer valid packet) only makes a pass that finds nothing due.
    next_ns = perf_last_ns + RATE_WINDOW_NS;
    if (held_event_ || !_ui_q.empty()) next_ns = std::min(next_ns, last_ui_ns + UI_INTERVAL_NS);
    if (supervising) next_ns = std::min(next_ns, _next_keepalive_ns(last_keepalive_ns));
    if (timeout_enabled && w.last_valid != 0) next_ns = std::min(next_ns, w.last_valid + WATCHDOG_NS);
  }
}

void LogicThread::_add_stream_sample(const Bytes& payload) {
  try {
    std::string prefix = sample_prefix(payload);
    if (_stream_samples.size() >= STREAM_SUMMARY_MAX_PREFIXES && !_stream_samples.contains(prefix))
      prefix = STREAM_SUMMARY_OTHER;
    auto& sizes = _stream_samples[prefix];
    if (sizes.size() >= STREAM_SUMMARY_MAX_SAMPLES) sizes.pop_front();
    sizes.push_back(static_cast<std::int64_t>(payload.size()));
  } catch (const std::exception&) {
    _dbg("[Stream] <parse error> len=" + std::to_string(payload.size()));
  }
}

void LogicThread::_print_stream_summary_and_clear() {
  try {
    if (_stream_samples.empty()) {
      _dbg("[Stream Summary] (no samples)");
      return;
    }
    _dbg("[Stream Summary]");
    for (const auto& [prefix, sizes] : _stream_samples) {  // std::map: ascending prefix
      if (sizes.empty()) continue;
      const auto [mn, mx] = std::minmax_element(sizes.begin(), sizes.end());
      const double mean = static_cast<double>(std::accumulate(sizes.begin(), sizes.end(), std::int64_t{0})) /
                          static_cast<double>(sizes.size());
      char mean_text[64];
      std::snprintf(mean_text, sizeof mean_text, "%.1f", mean);
      _dbg("  " + prefix + ": count=" + std::to_string(sizes.size()) + " min=" + std::to_string(*mn) +
           " max=" + std::to_string(*mx) + " mean=" + mean_text +
           " median=" + median_text(std::vector<std::int64_t>(sizes.begin(), sizes.end())));
    }
    _stream_samples.clear();
  } catch (const std::exception& e) {
    _dbg(std::string("[Logic] Error printing stream summary: ") + e.what());
  }
}

// ---------------------------------------------------------------- stream payloads

void LogicThread::_process_getdata_response(const protocol::Packet& pkt) {
  process_getdata_response(_shared, pkt, _clock, [this](const std::string& line) { _dbg(line); });
}

}  // namespace tavrel
