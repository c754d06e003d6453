/*
 * Trims white space, parses decimal integers, lower-cases ASCII and checks UTF-8, all byte by byte
 * with no locale, so results do not depend on the C library's character tables.
 */
#include "app/text_util.h"

#include <limits>

namespace tavrel {

bool is_trim_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_trim_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_trim_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string trim_copy(std::string_view s) { return std::string(trim_view(s)); }

std::optional<std::int64_t> parse_int_text(std::string_view text, bool saturate) {
  std::string_view t = trim_view(text);
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  // The largest magnitude allowed for the sign: 2^63 when negative, so "-9223372036854775808"
  // parses to the minimum, and 2^63 - 1 otherwise.
  const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t mag = 0;
  bool overflow = false;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    // Same test as mag * 10 + d > limit, done without overflowing. After overflow the loop keeps
    // going, so a later non-digit still gives nullopt rather than a limit.
    if (overflow || mag > (limit - d) / 10) {
      overflow = true;
      continue;
    }
    mag = mag * 10 + d;
  }
  if (overflow) {
    if (!saturate) return std::nullopt;
    return neg ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  if (!neg) return static_cast<std::int64_t>(mag);
  // 2^63 has no positive int64 form to negate, so the minimum is returned directly.
  if (mag == (std::uint64_t{1} << 63)) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(mag);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length. A continuation byte (10xxxxxx) or a byte 0xF8 and
    // above gives 0 and fails.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 0x2) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum for two bytes),
    // surrogates and values above U+10FFFF.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace tavrel
