#include "link/frame_classifier.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "link/protocol.h"
#include "link/serial_thread.h"
#include "platform/clock.h"

namespace tavrel {

namespace {

using serial_thread::_dbg;

// Legacy text is taken by the render thread once per frame; without a window to take it
// (or with a window that stalls) it must not grow without bound. The newest text is kept.
constexpr std::size_t LEGACY_TEXT_PENDING_MAX = 256 * 1024;

std::string hex4(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFFu);
  return buf;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

// Printable ASCII as itself, everything else as \xNN.
std::string escaped(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
    } else {
      out += "\\x";
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 0x0F]);
    }
  }
  return out;
}

bool v2_command_mode(const SharedState& s) { return s.normal_mode && s.device_supports_cmds; }

// The shared outcome of a legacy controller frame and a converted Wii envelope.
// Legacy data while the adapter is held to be in V2 mode means it restarted: the stream
// loop, asleep until its next deadline, is woken to re-initialise it.
void store_legacy_ctrl(SharedState& shared, PacketBuffer& rx_pkt_buf, std::string ctrl_type, CtrlBits bits) {
  auto packet = std::make_shared<const CtrlBits>(std::move(bits));
  bool unexpected = false;
  shared.with_lock([&](SharedState& s) {
    s.dbg_legacy_ctrl += 1;
    if (v2_command_mode(s)) {
      s.unexpected_legacy_pkt = unexpected = true;
      return;
    }
    s.ctrl_type = std::move(ctrl_type);
    s.ctrl_packet = std::move(packet);
    s.ctrl_timestamp = monotonic_ns();
    s.legacy_ascii_live = false;
    s.last_valid_pkt_ns = monotonic_ns();
    s.last_stream_pkt_ns = monotonic_ns();
  });
  if (unexpected) rx_pkt_buf.wake_stream_waiter();
}

void store_legacy_text(SharedState& shared, PacketBuffer& rx_pkt_buf, std::span<const std::uint8_t> frame) {
  // Every byte is ASCII (the detector saw to it); the delimiter that cut the line is
  // given back, so the text ends in CR LF.
  std::string text(frame.begin(), frame.end());
  text.push_back('\n');
  bool unexpected = false;
  shared.with_lock([&](SharedState& s) {
    s.dbg_legacy_ascii += 1;
    if (v2_command_mode(s)) {
      s.unexpected_legacy_pkt = unexpected = true;
      return;
    }
    std::string joined = s.legacy_ascii_pending ? *s.legacy_ascii_pending + text : text;
    if (joined.size() > LEGACY_TEXT_PENDING_MAX) joined.erase(0, joined.size() - LEGACY_TEXT_PENDING_MAX);
    s.legacy_ascii_pending = std::move(joined);
    s.legacy_ascii_live = true;
    s.last_valid_pkt_ns = monotonic_ns();
    s.last_stream_pkt_ns = monotonic_ns();
  });
  if (unexpected) rx_pkt_buf.wake_stream_waiter();
}

void store_v2_packet(SharedState& shared, PacketBuffer& rx_pkt_buf, std::size_t frame_len,
                     std::size_t raw_len, protocol::Packet pkt) {
  const std::uint8_t type = pkt.pkt_type;
  const std::uint16_t seq_id = pkt.seq_id;
  const std::size_t pay_len = pkt.payload.size();
  // The debug text is made before the packet is handed over; it is printed after the
  // lock is released so that no other mutex is taken while holding it.
  std::string resp_line;
  if (type == protocol::PKT_RESP && serial_thread::_debug)
    resp_line = "[Serial] Received RESP seq=" + hex4(seq_id) + " pay=" + escaped(pkt.payload);
  rx_pkt_buf.push(std::move(pkt));
  std::string last_v2 = "ok enc=" + std::to_string(frame_len) + " raw=" + std::to_string(raw_len) +
                        " seq=" + hex4(seq_id) + " pay=" + std::to_string(pay_len);
  shared.with_lock([&](SharedState& s) {
    s.dbg_cmd_recv += 1;
    s.legacy_ascii_live = false;
    s.last_valid_pkt_ns = monotonic_ns();
    if (type == protocol::PKT_STREAM) s.last_stream_pkt_ns = monotonic_ns();
    s.dbg_last_v2 = std::move(last_v2);
  });
  if (!resp_line.empty()) _dbg(resp_line);
}

}  // namespace

FrameKind classify_frame(std::span<const std::uint8_t> frame, SharedState& shared,
                         PacketBuffer& rx_pkt_buf) {
  if (auto ctrl_type = protocol::detect_legacy_ctrl(frame)) {
    store_legacy_ctrl(shared, rx_pkt_buf, std::move(*ctrl_type), protocol::legacy_ctrl_to_list(frame));
    return FrameKind::legacy_ctrl;
  }

  if (protocol::detect_legacy_wii_packet(frame)) {
    // An envelope the converter refuses is not legacy data: it falls through and ends
    // as an unrecognised frame.
    if (auto parsed = protocol::legacy_wii_to_type_and_list(frame)) {
      store_legacy_ctrl(shared, rx_pkt_buf, std::move(parsed->first), std::move(parsed->second));
      return FrameKind::legacy_wii;
    }
  }

  if (protocol::detect_legacy_ascii(frame)) {
    store_legacy_text(shared, rx_pkt_buf, frame);
    return FrameKind::legacy_text;
  }

  std::string last_v2;
  if (auto raw = protocol::decode_from_rx(frame)) {
    if (auto pkt = protocol::parse_raw_packet(*raw)) {
      store_v2_packet(shared, rx_pkt_buf, frame.size(), raw->size(), std::move(*pkt));
      return FrameKind::v2_packet;
    }
    last_v2 = "parse_fail enc=" + std::to_string(frame.size()) + " raw=" + std::to_string(raw->size());
  } else {
    last_v2 = "decode_fail enc_len=" + std::to_string(frame.size());
  }
  shared.with_lock([&](SharedState& s) { s.dbg_last_v2 = std::move(last_v2); });

  if (serial_thread::_debug) _dbg("[Serial] Unrecognized frame: " + hex_lower(frame));
  shared.with_lock([](SharedState& s) { s.dbg_err_pkts += 1; });
  return FrameKind::unrecognized;
}

}  // namespace tavrel
