// The adapter's wire format. Sections: CRC and COBS, V2 packets, command words,
// legacy controller and text frames, legacy Wii envelopes.

#include "link/protocol.h"

#include <algorithm>
#include <stdexcept>

namespace tavrel::protocol {

namespace {

std::uint16_t read_u16(ByteSpan bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

void append_u16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

bool bit(std::uint8_t byte, int index) { return ((byte >> index) & 1) != 0; }

// Takes `count` bits of `byte` starting at bit `low` (bit 0 is the least significant).
int bits(std::uint8_t byte, int low, int count) { return (byte >> low) & ((1 << count) - 1); }

}  // namespace

// --- CRC and COBS ------------------------------------------------------------------------

std::uint16_t crc16_ccitt(ByteSpan data) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : data) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

Bytes _cobs_encode(ByteSpan data) {
  Bytes out;
  out.reserve(data.size() + data.size() / 254 + 2);
  std::size_t code_index = 0;
  std::uint8_t code = 1;
  out.push_back(0);  // placeholder for the first code byte
  for (std::uint8_t byte : data) {
    if (byte == 0) {
      out[code_index] = code;
      code_index = out.size();
      out.push_back(0);
      code = 1;
      continue;
    }
    out.push_back(byte);
    if (++code == 0xFF) {
      // A full block of 254 bytes is closed at once, even at the very end of the input.
      out[code_index] = code;
      code_index = out.size();
      out.push_back(0);
      code = 1;
    }
  }
  out[code_index] = code;
  return out;
}

std::optional<Bytes> _cobs_decode(ByteSpan data) {
  if (data.empty()) return std::nullopt;
  Bytes out;
  out.reserve(data.size());
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t code = data[i++];
    if (code == 0) return std::nullopt;
    const std::size_t count = code - 1u;
    if (data.size() - i < count) return std::nullopt;
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + count));
    i += count;
    if (code != 0xFF && i < data.size()) out.push_back(0);
  }
  return out;
}

Bytes encode_for_tx(ByteSpan raw) {
  Bytes frame = _cobs_encode(raw);
  // The COBS form holds no 0x00, so 0x00 is free to stand for 0x0A in the frame body.
  std::replace(frame.begin(), frame.end(), PKT_DELIM, std::uint8_t{0});
  frame.push_back(PKT_DELIM);
  return frame;
}

std::optional<Bytes> decode_from_rx(ByteSpan frame) {
  if (frame.empty()) return std::nullopt;
  Bytes cobs(frame.begin(), frame.end());
  std::replace(cobs.begin(), cobs.end(), std::uint8_t{0}, PKT_DELIM);
  return _cobs_decode(cobs);
}

// --- V2 packets --------------------------------------------------------------------------

Bytes build_raw_packet(int pkt_type, int seq_id, ByteSpan payload) {
  if (pkt_type < 0 || pkt_type > 0xFF)
    throw std::invalid_argument("build_raw_packet: packet type outside 0..255");
  if (seq_id < 0 || seq_id > 0xFFFF)
    throw std::invalid_argument("build_raw_packet: sequence id outside 0..65535 (mask it first)");
  if (payload.size() > PKT_MAX_PAYLOAD)
    throw std::invalid_argument("build_raw_packet: payload longer than 65535 bytes");

  Bytes raw;
  raw.reserve(payload.size() + PKT_OVERHEAD);
  raw.push_back(PKT_SOF);
  append_u16(raw, static_cast<std::uint16_t>(payload.size()));
  raw.push_back(static_cast<std::uint8_t>(pkt_type));
  append_u16(raw, static_cast<std::uint16_t>(seq_id));
  raw.insert(raw.end(), payload.begin(), payload.end());
  append_u16(raw, crc16_ccitt(ByteSpan(raw).subspan(1)));
  raw.push_back(PKT_EOF);
  return raw;
}

std::optional<Packet> parse_raw_packet(ByteSpan raw) {
  if (raw.size() < PKT_OVERHEAD) return std::nullopt;
  if (raw.front() != PKT_SOF || raw.back() != PKT_EOF) return std::nullopt;
  const std::size_t length = read_u16(raw, 1);
  const std::uint8_t type = raw[3];
  if (type != PKT_CMD && type != PKT_RESP && type != PKT_STREAM) return std::nullopt;
  if (raw.size() != PKT_OVERHEAD + length) return std::nullopt;
  const std::uint16_t seq_id = read_u16(raw, 4);
  const ByteSpan covered = raw.subspan(1, PKT_HEADER_LEN - 1 + length);
  if (crc16_ccitt(covered) != read_u16(raw, PKT_HEADER_LEN + length)) return std::nullopt;
  const ByteSpan payload = raw.subspan(PKT_HEADER_LEN, length);
  return Packet{type, seq_id, Bytes(payload.begin(), payload.end())};
}

// --- Command words -----------------------------------------------------------------------

namespace {

bool payload_equals(const Bytes& payload, std::string_view prefix, std::string_view rest) {
  if (payload.size() != prefix.size() + rest.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), payload.begin()) &&
         std::equal(rest.begin(), rest.end(), payload.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
}

bool payload_starts_with(const Bytes& payload, std::string_view prefix) {
  return payload.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), payload.begin());
}

}  // namespace

Bytes build_cmd_frame(int seq_id, std::string_view cmd, ByteSpan params) {
  Bytes payload(cmd.begin(), cmd.end());
  payload.insert(payload.end(), params.begin(), params.end());
  return encode_for_tx(build_raw_packet(PKT_CMD, seq_id, payload));
}

bool is_ack(const Packet& packet, std::string_view cmd) {
  return packet.pkt_type == PKT_RESP && payload_equals(packet.payload, ACK_PREFIX, cmd);
}

bool is_nack(const Packet& packet) {
  return packet.pkt_type == PKT_RESP && (payload_starts_with(packet.payload, NACK_PREFIX) ||
                                         payload_starts_with(packet.payload, NOT_READY_PREFIX));
}

// --- Legacy controller and text frames ---------------------------------------------------

namespace {

struct TypeLen {
  std::string_view type;
  std::size_t len;
};

// Data bytes per controller type.
constexpr std::array<TypeLen, 5> CTRL_BYTE_LENS = {{
    {"nes", 1},
    {"snes", 2},
    {"n64", 4},
    {"gamecube", 8},
    {"classiccontroller", 8},
}};

// Legacy controller frames are identified by length alone; there is no legacy
// frame for the Wii Classic Controller, so 64 bytes always means GameCube.
constexpr std::array<TypeLen, 4> LEGACY_CTRL_LENS = {{
    {"nes", 8},
    {"snes", 16},
    {"n64", 32},
    {"gamecube", 64},
}};

}  // namespace

int expected_ctrl_bytes(std::string_view ctrl_type) {
  for (const auto& row : CTRL_BYTE_LENS)
    if (row.type == ctrl_type) return static_cast<int>(row.len);
  return 0;
}

std::optional<std::string> detect_legacy_ctrl(ByteSpan frame) {
  for (const auto& row : LEGACY_CTRL_LENS) {
    if (row.len != frame.size()) continue;
    const bool all_bits = std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) {
      return b == LEGACY_BIT_CLEAR || b == LEGACY_BIT_SET;
    });
    if (!all_bits) return std::nullopt;
    return std::string(row.type);
  }
  return std::nullopt;
}

CtrlBits legacy_ctrl_to_list(ByteSpan frame) { return CtrlBits(frame.begin(), frame.end()); }

CtrlBits binary_ctrl_to_list(ByteSpan data) {
  CtrlBits out;
  out.reserve(data.size() * 8);
  for (std::uint8_t byte : data)
    for (int b = 7; b >= 0; --b) out.push_back(bit(byte, b) ? '1' : '\0');
  return out;
}

bool detect_legacy_ascii(ByteSpan frame) {
  if (frame.empty() || frame.back() != LEGACY_TEXT_END) return false;
  return std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b > 0 && b < 0x80; });
}

// --- Legacy Wii envelopes ----------------------------------------------------------------
//
// 6-byte report (types 1 and 2), bit 7 most significant:
//   byte 0  RX[4:3] | LX[5:0]        byte 3  LT[2:0] | RT[4:0]
//   byte 1  RX[2:1] | LY[5:0]        byte 4  first button byte, active low
//   byte 2  RX[0] | LT[4:3] | RY[4:0] byte 5  second button byte, active low
// 8-byte report (type 3): LX RX LY RY LT RT, then the two button bytes (bit 0 of the
// first is always 1).
// Converted report: LX RX LY RY LT RT as 0..255, then both button bytes active high,
// bit 0 of byte 6 set.

namespace {

constexpr std::size_t WII_ENVELOPE_SHORT = 46;
constexpr std::size_t WII_ENVELOPE_LONG = 50;
constexpr std::size_t WII_BODY_OFFSET = 2;
constexpr std::size_t WII_REPORT_OFFSET = 16;  // decoded bytes before the report are unused

}  // namespace

bool detect_legacy_wii_packet(ByteSpan frame) {
  if (frame.size() != WII_ENVELOPE_SHORT && frame.size() != WII_ENVELOPE_LONG) return false;
  if (frame[0] < 1 || frame[0] > 3) return false;
  return std::all_of(frame.begin() + WII_BODY_OFFSET, frame.end(),
                     [](std::uint8_t b) { return (b & 0x0F) == 0; });
}

int _scale_bits_to_u8(std::int64_t value, int bits) {
  if (bits <= 0) return 0;
  // Beyond ~72 bits every 64-bit value scales to 0 already; the cap keeps the
  // arithmetic inside 128 bits without changing any result.
  bits = std::min(bits, 100);
  using u128 = unsigned __int128;
  const u128 max_in = (u128{1} << bits) - 1;
  const u128 v = value <= 0 ? 0 : std::min<u128>(static_cast<u128>(value), max_in);
  return static_cast<int>((v * 255 + max_in / 2) / max_in);
}

std::optional<std::pair<std::string, CtrlBits>> legacy_wii_to_type_and_list(ByteSpan frame) {
  if (!detect_legacy_wii_packet(frame)) return std::nullopt;
  if (frame[1] != WII_MARKER) return std::nullopt;

  const std::size_t num_bytes = frame.size() / 2 - 1;
  Bytes data(num_bytes);
  for (std::size_t i = 0, j = WII_BODY_OFFSET; i < num_bytes; ++i, j += 2)
    data[i] = static_cast<std::uint8_t>(frame[j] | (frame[j + 1] >> 4));
  const ByteSpan raw = ByteSpan(data).subspan(WII_REPORT_OFFSET);

  std::array<std::uint8_t, 8> wcc_raw{};
  if (frame[0] == 3) {
    if (raw.size() < 8) return std::nullopt;
    if (!bit(raw[6], 0)) return std::nullopt;
    std::copy(raw.begin(), raw.begin() + 6, wcc_raw.begin());
    wcc_raw[6] = static_cast<std::uint8_t>(((~raw[6]) & 0xFE) | 0x01);
    wcc_raw[7] = static_cast<std::uint8_t>((~raw[7]) & 0xFF);
  } else {
    const std::uint8_t b0 = raw[0], b1 = raw[1], b2 = raw[2], b3 = raw[3], b4 = raw[4], b5 = raw[5];
    const int lx6 = bits(b0, 0, 6);
    const int ly6 = bits(b1, 0, 6);
    const int rx5 = bits(b0, 6, 2) * 8 + bits(b1, 6, 2) * 2 + bits(b2, 7, 1);
    const int ry5 = bits(b2, 0, 5);
    const int lt5 = bits(b2, 5, 2) * 8 + bits(b3, 5, 3);
    const int rt5 = bits(b3, 0, 5);
    // Buttons are active low in the report and active high in the converted form;
    // every button keeps its bit position, and bit 0 of byte 6 is always set.
    wcc_raw = {
        static_cast<std::uint8_t>(_scale_bits_to_u8(lx6, 6)),
        static_cast<std::uint8_t>(_scale_bits_to_u8(rx5, 5)),
        static_cast<std::uint8_t>(_scale_bits_to_u8(ly6, 6)),
        static_cast<std::uint8_t>(_scale_bits_to_u8(ry5, 5)),
        static_cast<std::uint8_t>(_scale_bits_to_u8(lt5, 5)),
        static_cast<std::uint8_t>(_scale_bits_to_u8(rt5, 5)),
        static_cast<std::uint8_t>(((~b4) & 0xFE) | 0x01),
        static_cast<std::uint8_t>((~b5) & 0xFF),
    };
  }
  return std::make_pair(std::string("classiccontroller"), binary_ctrl_to_list(wcc_raw));
}

}  // namespace tavrel::protocol
