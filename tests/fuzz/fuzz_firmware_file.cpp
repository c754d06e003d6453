// The release firmware file that a user picks or a download delivers, and the FWFN
// identity list that a build supplies as text.
//
// Input: byte 0 picks what is done to the CRC pair; the rest fills the 80-byte footer
// (FWID, FWFN, CRC pair) and, repeated, the image of a file of the one valid size. The
// footer is read from that file and, untouched, from the input itself; the rest of the
// input is also read as an identity list.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/text_util.h"
#include "logic/firmware_file.h"
#include "logic/logic_thread.h"
#include "logic/update_manifest.h"
#include "fuzz_check.h"

using namespace tavrel;
using namespace tavrel::protocol;

namespace {

constexpr std::size_t CRC_AT = FW_FILE_FOOTER_SIZE - FW_FOOTER_CRC_LEN;
constexpr std::size_t FWID_AT = FW_TOTAL_SIZE;
constexpr std::size_t FWFN_AT = FW_TOTAL_SIZE + FW_FOOTER_FWID_LEN;

enum class CrcPick { as_given, correct, bad_complement, bad_bit, wrong_size };

void put_u32_le(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t crc_of(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

// What the footer promises about any file of the valid size.
void check_footer(const FwFooter& f, std::span<const std::uint8_t> file) {
  // FWID: the field up to its first NUL, one code point per byte, ASCII or U+FFFD.
  std::size_t field_len = 0;
  while (field_len < FW_FOOTER_FWID_LEN && file[FWID_AT + field_len] != 0) ++field_len;
  CHECK(is_valid_utf8(f.fwid_str));
  CHECK(f.fwid_str.find('\0') == std::string::npos);
  std::size_t at = 0, points = 0;
  for (; at < f.fwid_str.size(); ++points) {
    const auto c = static_cast<unsigned char>(f.fwid_str[at]);
    if (c < 0x80) {
      CHECK(c == file[FWID_AT + points]);
      ++at;
    } else {
      CHECK(f.fwid_str.compare(at, 3, "\xEF\xBF\xBD") == 0);
      CHECK(file[FWID_AT + points] >= 0x80);
      at += 3;
    }
  }
  CHECK(points == field_len);

  // FWFN: the eight bytes as they are; its version text reads back as a version key.
  CHECK(std::equal(f.fwfn.begin(), f.fwfn.end(), file.begin() + FWFN_AT));
  const std::string ver = fwfn_version_text(f.fwfn);
  CHECK(_parse_version_tuple(ver) ==
        (VersionKey{std::to_string(f.fwfn[0]), std::to_string(f.fwfn[1]), std::to_string(f.fwfn[2])}));
  bool tag_chars = true;
  for (std::size_t i = 3; i < f.fwfn.size(); ++i)
    tag_chars = tag_chars && ((f.fwfn[i] >= 'A' && f.fwfn[i] <= 'Z') || (f.fwfn[i] >= '0' && f.fwfn[i] <= '9'));
  CHECK(LogicThread::_fwfn_tag_ok(Bytes(f.fwfn.begin(), f.fwfn.end())) == tag_chars);

  // The CRC pair covers everything before it.
  const std::uint32_t crc = crc_of(file.first(CRC_AT));
  std::uint32_t stored = 0, complement = 0;
  for (int i = 3; i >= 0; --i) {
    stored = (stored << 8) | file[CRC_AT + static_cast<std::size_t>(i)];
    complement = (complement << 8) | file[CRC_AT + 4 + static_cast<std::size_t>(i)];
  }
  CHECK(f.crc_ok == (stored == crc && complement == (crc ^ 0xFFFFFFFFu)));
}

std::string hex16(const Fwfn& f) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : f) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The identity list: every entry was in the text, and what it lists reads back the same.
void check_fwfn_list(std::string_view text) {
  const std::vector<Fwfn> list = parse_fwfn_list(text);
  CHECK(list.size() <= (text.size() + 1) / (2 * FW_FOOTER_FWFN_LEN + 1));
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  std::string again;
  for (const Fwfn& f : list) {
    CHECK(upper.find(hex16(f)) != std::string::npos);
    again += hex16(f) + (again.size() % 3 ? "; " : ",");
  }
  CHECK(parse_fwfn_list(again) == list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  // The input itself as a file: only the one valid size is read.
  CHECK(parse_fw_footer(input).has_value() == (size == FW_FILE_FOOTER_SIZE));
  if (size == FW_FILE_FOOTER_SIZE) check_footer(*parse_fw_footer(input), input);
  if (size == 0) return 0;

  const auto pick = static_cast<CrcPick>(data[0] % 5);
  const std::span<const std::uint8_t> rest = input.subspan(1);
  check_fwfn_list(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));

  std::vector<std::uint8_t> file(FW_FILE_FOOTER_SIZE, 0xFF);
  for (std::size_t i = 0; i < FW_FOOTER_SIZE && i < rest.size(); ++i) file[FW_TOTAL_SIZE + i] = rest[i];
  if (rest.size() > FW_FOOTER_SIZE) {
    const auto image = rest.subspan(FW_FOOTER_SIZE);
    for (std::size_t i = 0; i < FW_TOTAL_SIZE; ++i) file[i] = image[i % image.size()];
  }
  const std::uint32_t crc = crc_of(std::span<const std::uint8_t>(file).first(CRC_AT));
  bool want_ok = false;
  switch (pick) {
    case CrcPick::as_given:
      break;
    case CrcPick::correct:
      put_u32_le(file, CRC_AT, crc);
      put_u32_le(file, CRC_AT + 4, crc ^ 0xFFFFFFFFu);
      want_ok = true;
      break;
    case CrcPick::bad_complement:
      put_u32_le(file, CRC_AT, crc);
      put_u32_le(file, CRC_AT + 4, crc ^ 0xFFFFFFFEu);
      break;
    case CrcPick::bad_bit: {
      // A correct pair, then one bit of the covered part changed: image, FWID or FWFN.
      put_u32_le(file, CRC_AT, crc);
      put_u32_le(file, CRC_AT + 4, crc ^ 0xFFFFFFFFu);
      const std::size_t at = (size * 7919 + data[size - 1]) % CRC_AT;
      file[at] ^= static_cast<std::uint8_t>(1u << (data[0] % 8));
      break;
    }
    case CrcPick::wrong_size:
      file.resize(data[size - 1] & 1 ? FW_FILE_FOOTER_SIZE + 1 : FW_FILE_FOOTER_SIZE - 1);
      break;
  }

  const auto footer = parse_fw_footer(file);
  CHECK(footer.has_value() == (file.size() == FW_FILE_FOOTER_SIZE));
  if (!footer) return 0;
  check_footer(*footer, file);
  if (pick != CrcPick::as_given) CHECK(footer->crc_ok == want_ok);
  return 0;
}
