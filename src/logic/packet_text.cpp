/*
 * Produces the readable text forms of adapter replies: a Python-style b'...' literal for byte
 * payloads, a Packet(...) line built from it, and the text decodings applied to payloads. Both
 * UTF-8 decoders walk the input with one shared validator, utf8_sequence. The lenient decoder
 * turns each rejected run into one U+FFFD, while the strict one gives up at the first rejected
 * run.
 */
#include "logic/packet_text.h"

#include <cstdio>

namespace tavrel {

namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at data[i], or 0 with `consumed` set to the length
// of the maximal invalid part to replace by one U+FFFD.
std::size_t utf8_sequence(const Bytes& data, std::size_t i, std::size_t& consumed) {
  const std::uint8_t b0 = data[i];
  consumed = 1;
  // ASCII is a complete sequence of one byte.
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes, the overlong leads 0xC0 and 0xC1, and 0xF5 to 0xFF land here and
    // are replaced one byte at a time.
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end of the data counts as one invalid part: E2 82 at the end gives
    // consumed 2, so one U+FFFD.
    if (i + k >= data.size()) {
      consumed = k;
      return 0;
    }
    const std::uint8_t b = data[i + k];
    const bool ok = (k == 1) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) {
      // The offending byte is not consumed, so it starts the next sequence: E2 41 gives U+FFFD,
      // then 'A'.
      consumed = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::string bytes_literal(const Bytes& bytes) {
  std::string out = "b'";
  for (std::uint8_t b : bytes) {
    switch (b) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          out += static_cast<char>(b);
        } else {
          char buf[5];
          // Five bytes hold "\xNN" and the terminating null.
          std::snprintf(buf, sizeof buf, "\\x%02x", b);
          out += buf;
        }
    }
  }
  out += '\'';
  return out;
}

std::string packet_repr(const std::optional<protocol::Packet>& pkt) {
  if (!pkt) return "None";
  return "Packet(pkt_type=" + std::to_string(pkt->pkt_type) + ", seq_id=" + std::to_string(pkt->seq_id) +
         ", payload=" + bytes_literal(pkt->payload) + ")";
}

std::string decode_utf8_lenient(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t n = utf8_sequence(bytes, i, consumed);
    if (n == 0) {
      out += REPLACEMENT;
      // consumed is at least 1, so the loop always advances.
      i += consumed;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
      i += n;
    }
  }
  return out;
}

std::optional<std::string> decode_utf8_strict(const Bytes& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t n = utf8_sequence(bytes, i, consumed);
    if (n == 0) return std::nullopt;
    i += n;
  }
  return std::string(bytes.begin(), bytes.end());
}

std::string strip_ascii(const std::string& text) {
  const char* ws = " \t\n\r\v\f";
  const std::size_t a = text.find_first_not_of(ws);
  // An empty or all-white-space text gives an empty string.
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(ws);
  return text.substr(a, b - a + 1);
}

}  // namespace tavrel
