// The release firmware file's checks and the Controller Pak CRC, as tables of files and
// byte strings.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "logic/firmware_file.h"
#include "logic/mempak_crc.h"

namespace tavrel::testing {
namespace {

using protocol::FW_FILE_FOOTER_SIZE;
using protocol::FW_TOTAL_SIZE;

// Writes v least significant byte first: 0x11223344 at offset 10 puts 44 33 22 11 at bytes 10 to
// 13.
void put_u32_le(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t zlib_crc(const Bytes& b, std::size_t n) {
  // crc32(0, Z_NULL, 0) yields zlib's starting value, so this is one plain CRC-32 over the first n
  // bytes.
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(n)));
}

// Seals the CRC pair over the first 125000 bytes.
void seal(Bytes& f) {
  // The stored word is the CRC and the following word its bitwise complement, so a CRC of
  // 0x12345678 is followed by 0xEDCBA987.
  const std::uint32_t crc = zlib_crc(f, FW_FILE_FOOTER_SIZE - 8);
  put_u32_le(f, FW_FILE_FOOTER_SIZE - 8, crc);
  put_u32_le(f, FW_FILE_FOOTER_SIZE - 4, crc ^ 0xFFFFFFFFu);
}

Bytes release_file(const std::string& fwid = "Tavrel GC adapter V1.11.0", const std::string& tag = "QKGCN") {
  Bytes f(FW_FILE_FOOTER_SIZE, 0);
  // Mixing in i / 1024 keeps the image from repeating every 256 bytes. The FWID then sits at
  // FW_TOTAL_SIZE, with the FWFN 64 bytes after it: version 1.11.0 followed by the tag. Bytes left
  // at zero end the FWID.
  for (std::size_t i = 0; i < FW_TOTAL_SIZE; ++i) f[i] = static_cast<std::uint8_t>((i * 7 + i / 1024) & 0xFF);
  std::copy(fwid.begin(), fwid.end(), f.begin() + static_cast<long>(FW_TOTAL_SIZE));
  const std::size_t fwfn = FW_TOTAL_SIZE + 64;
  f[fwfn] = 1;
  f[fwfn + 1] = 11;
  f[fwfn + 2] = 0;
  std::copy(tag.begin(), tag.end(), f.begin() + static_cast<long>(fwfn + 3));
  seal(f);
  return f;
}

TEST(FirmwareFile, FooterChecksAsOneTable) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    bool parses;
    bool crc_ok;
    std::string fwid;
  };
  // Sixty-four characters fill the FWID field with no NUL, so the parser must stop at the field's
  // end.
  const std::string full64(64, 'X');
  const Case cases[] = {
      {"valid file", [] { return release_file(); }, true, true, "Tavrel GC adapter V1.11.0"},
      {"complement changed only", [] { auto f = release_file(); f[FW_FILE_FOOTER_SIZE - 1] ^= 0x01; return f; },
       true, false, "Tavrel GC adapter V1.11.0"},
      {"CRC changed", [] { auto f = release_file(); f[FW_FILE_FOOTER_SIZE - 8] ^= 0x80; return f; }, true, false,
       "Tavrel GC adapter V1.11.0"},
      {"one bit of the FWID changed", [] { auto f = release_file(); f[FW_TOTAL_SIZE + 2] ^= 0x04; return f; }, true,
       false, "Tarrel GC adapter V1.11.0"},
      {"one bit of the FWFN changed", [] { auto f = release_file(); f[FW_TOTAL_SIZE + 64 + 5] ^= 0x01; return f; },
       true, false, "Tavrel GC adapter V1.11.0"},
      {"one bit of the image changed", [] { auto f = release_file(); f[500] ^= 0x10; return f; }, true, false,
       "Tavrel GC adapter V1.11.0"},
      {"CRC over the image alone", [] {
         // A CRC pair that agrees with itself but covers only the image still fails, because the
         // check covers the FWID and FWFN too.
         auto f = release_file();
         const std::uint32_t crc = zlib_crc(f, FW_TOTAL_SIZE);
         put_u32_le(f, FW_FILE_FOOTER_SIZE - 8, crc);
         put_u32_le(f, FW_FILE_FOOTER_SIZE - 4, crc ^ 0xFFFFFFFFu);
         return f;
       }, true, false, "Tavrel GC adapter V1.11.0"},
      {"FWID without NUL", [&] { return release_file(full64); }, true, true, full64},
      {"FWID starting with NUL", [] { return release_file(""); }, true, true, ""},
      {"FWID with high bytes", [] { return release_file("A\xC3\xA9Z"); }, true, true, "A\xEF\xBF\xBD\xEF\xBF\xBDZ"},
      {"lower-case tag still parses", [] { return release_file("x", "qk!cn"); }, true, true, "x"},
      {"one byte short", [] { auto f = release_file(); f.pop_back(); return f; }, false, false, ""},
      {"one byte long", [] { auto f = release_file(); f.push_back(0); return f; }, false, false, ""},
      {"image only", [] { auto f = release_file(); f.resize(FW_TOTAL_SIZE); return f; }, false, false, ""},
      {"empty", [] { return Bytes{}; }, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes f = c.make();
    const auto footer = protocol::parse_fw_footer(f);
    // A file parses only at exactly FW_FILE_FOOTER_SIZE bytes. A CRC mismatch still parses and
    // only clears crc_ok. In the high-byte case each byte of 0x80 or above becomes one U+FFFD, so
    // the two-byte input gives two.
    ASSERT_EQ(footer.has_value(), c.parses);
    if (!footer) continue;
    EXPECT_EQ(footer->crc_ok, c.crc_ok);
    EXPECT_EQ(footer->fwid_str, c.fwid);
    // The FWFN must be the eight raw bytes at FW_TOTAL_SIZE + 64, copied as they are even when its
    // tag is lower-case.
    EXPECT_TRUE(std::equal(footer->fwfn.begin(), footer->fwfn.end(), f.begin() + static_cast<long>(FW_TOTAL_SIZE + 64)));
  }
}

TEST(FirmwareFile, SizesAndVersionText) {
  EXPECT_EQ(protocol::FW_TOTAL_SIZE, 124928u);
  EXPECT_EQ(protocol::FW_FOOTER_SIZE, 80u);
  // 124928 image bytes plus the 80-byte footer make 125008, and the CRC pair takes the last 8 of
  // these.
  EXPECT_EQ(protocol::FW_FILE_FOOTER_SIZE, 125008u);
  // Only the first three bytes form the version text; the tag bytes are ignored.
  EXPECT_EQ(protocol::fwfn_version_text({1, 10, 0, 'Q', 'K', 'G', 'C', 'N'}), "V1.10.0");
  EXPECT_EQ(protocol::fwfn_version_text({255, 0, 7, 0, 0, 0, 0, 0}), "V255.0.7");
  // zlib is the standard CRC-32.
  const Bytes digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(zlib_crc(digits, digits.size()), 0xCBF43926u);
}

TEST(FirmwareFile, MigrationTableFromBuildText) {
  // Entries are split on commas, semicolons and spaces, and each must be exactly 16 hex digits.
  const auto t = protocol::parse_fwfn_list("01090051 4B47434E, 0102030405060708;zz00000000000000,123");
  // "01090051" and "4B47434E" are two malformed halves; the second entry parses; the
  // non-hex and short ones are skipped.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], (protocol::Fwfn{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(protocol::parse_fwfn_list("010A00514B47434E;0000000000000000").size(), 2u);
  EXPECT_TRUE(protocol::parse_fwfn_list("").empty());
  // Without a build value the table is empty.
  EXPECT_TRUE(protocol::MIGRATION_FWFNS().empty());
}

TEST(MempakCrc, CheckValuesAndTable) {
  const auto crc = [](std::string_view s) {
    return protocol::mempak_crc(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(crc("123456789"), 0x2A);
  EXPECT_EQ(crc("abc"), 0xE8);
  EXPECT_EQ(protocol::mempak_crc(Bytes(32, 0)), 0x00);
  // An empty input and 32 zero bytes both give 0.
  EXPECT_EQ(protocol::mempak_crc(Bytes{}), 0x00);
  EXPECT_EQ(protocol::_MEMPAK_CRC_TABLE[1], 0x85);
  EXPECT_EQ(protocol::_MEMPAK_CRC_TABLE[0], 0x00);
}

}  // namespace
}  // namespace tavrel::testing
