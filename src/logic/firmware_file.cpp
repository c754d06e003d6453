/*
 * Reads release firmware files and the build's FWFN list. parse_fw_footer takes a whole file and
 * reads the footer that follows the image: the build name as ASCII, the eight FWFN bytes, and the
 * stored CRC-32 pair, which it checks against zlib's CRC of every byte before it. parse_fwfn_list
 * turns hex text into FWFN values, and MIGRATION_FWFNS keeps the build's list once it has been
 * parsed.
 */
#include "logic/firmware_file.h"

#include <zlib.h>

#include "build_config.h"

namespace tavrel::protocol {

namespace {

// Byte 0 is least significant, so bytes 01 02 03 04 give 0x04030201; callers pass at least four
// bytes.
std::uint32_t read_u32_le(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// ASCII with every byte above 0x7F replaced, as the build names are plain ASCII.
std::string ascii_text(std::span<const std::uint8_t> b) {
  std::string out;
  for (const std::uint8_t c : b) {
    // A NUL ends the name, so the padding after it never reaches the text.
    if (c == 0) break;
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      out += "\xEF\xBF\xBD";
  }
  return out;
}

}  // namespace

std::optional<FwFooter> parse_fw_footer(std::span<const std::uint8_t> data) {
  // Any other length, empty included, gives no value; a CRC mismatch only leaves crc_ok false.
  if (data.size() != FW_FILE_FOOTER_SIZE) return std::nullopt;
  const auto footer = data.subspan(FW_TOTAL_SIZE);
  FwFooter out;
  out.fwid_str = ascii_text(footer.first(FW_FOOTER_FWID_LEN));
  const auto fwfn = footer.subspan(FW_FOOTER_FWID_LEN, FW_FOOTER_FWFN_LEN);
  std::copy(fwfn.begin(), fwfn.end(), out.fwfn.begin());
  const auto crcs = footer.subspan(FW_FOOTER_FWID_LEN + FW_FOOTER_FWFN_LEN);
  const std::uint32_t stored = read_u32_le(crcs.first(4));
  const std::uint32_t stored_complement = read_u32_le(crcs.subspan(4, 4));
  // 125008 file bytes minus the 8 CRC bytes: image, FWID and FWFN, bytes 0..124999.
  const std::size_t covered = FW_FILE_FOOTER_SIZE - FW_FOOTER_CRC_LEN;
  const auto computed =
      static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(covered)) & 0xFFFFFFFFu);
  out.crc_ok = stored == computed && stored_complement == (computed ^ 0xFFFFFFFFu);
  return out;
}

std::string fwfn_version_text(const Fwfn& fwfn) {
  return "V" + std::to_string(fwfn[0]) + "." + std::to_string(fwfn[1]) + "." + std::to_string(fwfn[2]);
}

std::vector<Fwfn> parse_fwfn_list(std::string_view text) {
  std::vector<Fwfn> out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Two separators in a row give an empty item, which the length check drops.
    const std::size_t end = text.find_first_of(",; \t\n", pos);
    const std::string_view item = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // Exactly 16 hex digits: "0102004142434445" gives bytes 01 02 00 41 42 43 44 45.
    if (item.size() != 2 * FW_FOOTER_FWFN_LEN) continue;
    Fwfn f{};
    bool ok = true;
    for (std::size_t i = 0; i < f.size() && ok; ++i) {
      const int hi = hex(item[2 * i]), lo = hex(item[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      f[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    if (ok) out.push_back(f);
  }
  return out;
}

const std::vector<Fwfn>& MIGRATION_FWFNS() {
  // The function-local static is built on the first call only; later calls return the same vector.
  static const std::vector<Fwfn> table = parse_fwfn_list(TAVREL_MIGRATION_FWFNS);
  return table;
}

}  // namespace tavrel::protocol
