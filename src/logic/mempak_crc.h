#pragma once
// The CRC-8 that guards every 32-byte Controller Pak chunk on the wire: polynomial 0x85
// (x^8 + x^7 + x^2 + 1), initial value 0, most significant bit first, no final XOR. The
// adapter computes the same value over what it read or received.

#include <array>
#include <cstdint>
#include <span>

namespace tavrel::protocol {

// Entry i is the CRC of the single byte i (entry 1 is 0x85).
extern const std::array<std::uint8_t, 256> _MEMPAK_CRC_TABLE;

// 0..255; "123456789" gives 0x2A, "abc" 0xE8, 32 zero bytes 0x00.
int mempak_crc(std::span<const std::uint8_t> data);

}  // namespace tavrel::protocol
