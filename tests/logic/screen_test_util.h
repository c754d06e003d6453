#pragma once
// Helpers for the screen decoder tests: seeded random frames and byte-string builders.

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "app/types.h"

namespace tavrel::screen_test {

inline Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Concatenates byte lists; `repeat(n, v)` and `bytes{...}` are the pieces.
inline Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes xor_range(Bytes frame, std::size_t from, std::size_t count, std::uint8_t bits) {
  for (std::size_t i = from; i < from + count; ++i) frame[i] ^= bits;
  return frame;
}

inline Bytes put(Bytes frame, std::size_t at, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) frame[at + i] = bytes[i];
  return frame;
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace tavrel::screen_test
