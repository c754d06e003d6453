/*
 * Builds the 256-entry CRC-8 lookup table once, shifting each byte through polynomial 0x85 eight
 * times, then folds input bytes through it starting from zero.
 */
#include "logic/mempak_crc.h"

namespace tavrel::protocol {

namespace {
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    auto crc = static_cast<std::uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint8_t>((crc & 0x80) ? ((crc << 1) ^ 0x85) : (crc << 1));
    t[static_cast<std::size_t>(i)] = crc;
  }
  return t;
}
}  // namespace

const std::array<std::uint8_t, 256> _MEMPAK_CRC_TABLE = make_table();

int mempak_crc(std::span<const std::uint8_t> data) {
  std::uint8_t crc = 0;
  // Each step indexes the table by the running CRC XOR the next byte; empty input returns 0.
  for (const std::uint8_t b : data) crc = _MEMPAK_CRC_TABLE[crc ^ b];
  return crc;
}

}  // namespace tavrel::protocol
