#pragma once
// Small helpers shared by the link tests.

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <future>
#include <thread>

#include "app/types.h"
#include "link/packet_buffer.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace tavrel::test {

// "E1 00 0A" -> bytes; blanks are ignored, so long rows may be split anywhere.
inline Bytes hex(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2 + 1);  // also keeps GCC at -O3 from a false overflow warning
  int hi = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Polls `pred` every 2 ms until it holds or `timeout_s` passes; returns its last answer.
// Time-outs are generous: they only bound a failing test.
template <typename Pred>
bool wait_until(Pred pred, double timeout_s = 10.0) {
  return test::poll_until(pred, timeout_s, std::chrono::milliseconds(2));
}

// True when a stream wait of a minute on `buf` (on the real clock) ends within
// `within_s` with no packet: a wake was pending or came meanwhile. A lost wake leaves
// the wait running, and the test then also waits for its minute to end.
inline bool stream_wait_is_woken(PacketBuffer& buf, double within_s = 10.0) {
  auto waiter = std::async(std::launch::async, [&buf] { return buf.pop_next_stream(60.0); });
  if (waiter.wait_for(std::chrono::duration<double>(within_s)) != std::future_status::ready) return false;
  return !waiter.get().has_value();
}

}  // namespace tavrel::test
