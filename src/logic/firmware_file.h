#pragma once
// The release firmware file: one complete image for the adapter followed by an 80-byte
// footer that names the build, identifies its firmware family and guards the whole file
// with a CRC-32 pair. The program only reads these files.
//
// Layout (offsets from the start of the file):
//   0        124928 bytes  image; page n (0..121) is the 1024 bytes at n * 1024
//   124928       64 bytes  FWID: ASCII build name, NUL-padded
//   124992        8 bytes  FWFN: major, minor, patch, then the five-character tag
//   125000        4 bytes  CRC-32 (zlib) of bytes 0..124999, little-endian
//   125004        4 bytes  that CRC XOR 0xFFFFFFFF, little-endian

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/types.h"

namespace tavrel::protocol {

inline constexpr std::size_t FW_TOTAL_PAGES = 122;
inline constexpr std::size_t FW_PAGE_SIZE = 1024;
inline constexpr std::size_t FW_TOTAL_SIZE = FW_TOTAL_PAGES * FW_PAGE_SIZE;
inline constexpr std::size_t FW_FOOTER_FWID_LEN = 64;
inline constexpr std::size_t FW_FOOTER_FWFN_LEN = 8;
inline constexpr std::size_t FW_FOOTER_CRC_LEN = 8;
inline constexpr std::size_t FW_FOOTER_SIZE = FW_FOOTER_FWID_LEN + FW_FOOTER_FWFN_LEN + FW_FOOTER_CRC_LEN;
inline constexpr std::size_t FW_FILE_FOOTER_SIZE = FW_TOTAL_SIZE + FW_FOOTER_SIZE;

// Eight bytes that identify a firmware build: version bytes 0..2, tag bytes 3..7.
using Fwfn = std::array<std::uint8_t, FW_FOOTER_FWFN_LEN>;

struct FwFooter {
  std::string fwid_str;  // up to the first NUL; bytes above 0x7F read as U+FFFD
  Fwfn fwfn{};
  bool crc_ok = false;   // both the CRC and its complement match
};

// No value unless data is exactly FW_FILE_FOOTER_SIZE bytes; the content never fails it.
std::optional<FwFooter> parse_fw_footer(std::span<const std::uint8_t> data);

// "V" major "." minor "." patch, each in decimal ("V1.10.0").
std::string fwfn_version_text(const Fwfn& fwfn);

// FWFN values written as 16 hex digits each, separated by commas, semicolons or blanks;
// malformed entries are skipped.
std::vector<Fwfn> parse_fwfn_list(std::string_view text);

// The FWFNs of particular firmware builds that are updated as if they had reported
// MIGRATION_PRETEND_FWFN. The values come from the build (TAVREL_MIGRATION_FWFNS); by
// default there are none.
const std::vector<Fwfn>& MIGRATION_FWFNS();

}  // namespace tavrel::protocol
