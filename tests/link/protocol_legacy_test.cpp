// Legacy frames: controller bit frames, text lines and Wii envelopes.

#include <gtest/gtest.h>

#include <initializer_list>

#include "link/link_test_util.h"
#include "link/protocol.h"
#include "simadapter/sim_adapter.h"

namespace tavrel::protocol {
namespace {

using test::hex;
using test::repeat;

// CtrlBits holds one char per bit, '1' for set and NUL for clear rather than '0'; this builds one
// of the given size with '1' at each listed index.
CtrlBits bits_with_ones_at(std::size_t size, std::initializer_list<int> ones) {
  CtrlBits out(size, '\0');
  for (int i : ones) out[static_cast<std::size_t>(i)] = '1';
  return out;
}

// The head bytes, 32 zero bytes, then the report body, in which each report byte takes two bytes
// carrying its high and then its low nibble in their upper halves: A8 becomes A0 80.
Bytes envelope(std::string_view head, std::string_view report_body) {
  return test::concat(test::concat(hex(head), repeat(0, 32)), hex(report_body));
}

// Worked example of a 6-byte report: sticks, triggers, home, A and D-pad up.
const Bytes kType1 = envelope("01 FF", "A0 80 90 40 E0 90 E0 30 F0 70 E0 E0");
// Worked example of an 8-byte report: minus and D-pad up pressed.
const Bytes kType3 = envelope("03 FF", "80 00 70 F0 80 00 80 00 00 00 10 00 E0 F0 F0 E0");

TEST(LegacyWii, WorkedExampleType1) {
  // 2 + 32 + 12: a 6-byte report takes 12 body bytes.
  ASSERT_EQ(kType1.size(), 46u);
  ASSERT_TRUE(detect_legacy_wii_packet(kType1));
  const auto result = legacy_wii_to_type_and_list(kType1);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->first, "classiccontroller");
  // The list reads each byte most significant bit first: A2 = 10100010 puts ones at 0, 2 and 6, as
  // the explicit list below shows.
  EXPECT_EQ(result->second, binary_ctrl_to_list(hex("A2 AD 51 4A FF 19 09 11")));
  EXPECT_EQ(result->second,
            bits_with_ones_at(64, {0,  2,  6,  8,  10, 12, 13, 15, 17, 19, 23, 25, 28, 30, 32, 33, 34,
                                   35, 36, 37, 38, 39, 43, 44, 47, 52, 55, 59, 63}));
}

TEST(LegacyWii, WorkedExampleType3) {
  // 2 + 32 + 16 for the 8-byte report.
  ASSERT_EQ(kType3.size(), 50u);
  const auto result = legacy_wii_to_type_and_list(kType3);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->second, binary_ctrl_to_list(hex("80 7F 80 80 00 10 11 01")));
}

TEST(LegacyWii, SimulatorBuildsTheSameEnvelopes) {
  // The report A8 94 E9 E3 F7 EE, split into nibbles, is exactly the body of kType1.
  EXPECT_EQ(sim::SimAdapter::legacy_wii_envelope(1, hex("A8 94 E9 E3 F7 EE"), false), kType1);
  EXPECT_EQ(sim::SimAdapter::legacy_wii_envelope(3, hex("80 7F 80 80 00 10 EF FE"), true), kType3);
}

TEST(LegacyWii, RefusedEnvelopes) {
  Bytes marker_fe = kType3;
  // Detection ignores the marker byte, but conversion refuses FE.
  marker_fe[1] = 0xFE;
  EXPECT_TRUE(detect_legacy_wii_packet(marker_fe));
  EXPECT_FALSE(legacy_wii_to_type_and_list(marker_fe).has_value());

  Bytes bit0_clear = kType3;  // report byte 6 = EE: its body pair is E0 E0
  // Body offset 46 is 2 + 32 + 2 * 6, the pair for report byte 6; E0 E0 turns its EF into EE,
  // clearing bit 0, and conversion then refuses the envelope.
  bit0_clear[2 + 2 * 22] = 0xE0;
  bit0_clear[2 + 2 * 22 + 1] = 0xE0;
  EXPECT_TRUE(detect_legacy_wii_packet(bit0_clear));
  EXPECT_FALSE(legacy_wii_to_type_and_list(bit0_clear).has_value());

  Bytes short_type3 = kType1;
  // Type 3 needs the 50-byte envelope; a 46-byte one passes detection but not conversion.
  short_type3[0] = 3;
  EXPECT_TRUE(detect_legacy_wii_packet(short_type3));
  EXPECT_FALSE(legacy_wii_to_type_and_list(short_type3).has_value());
}

TEST(LegacyWii, LongType1IgnoresTheLastTwoReportBytes) {
  // Two extra report bytes, 55 and AA, make a 50-byte type-1 envelope whose result is unchanged.
  Bytes long_type1 = test::concat(kType1, hex("50 50 A0 A0"));
  ASSERT_EQ(long_type1.size(), 50u);
  const auto result = legacy_wii_to_type_and_list(long_type1);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result, legacy_wii_to_type_and_list(kType1));
}

// kType1 with one byte replaced.
Bytes type1_with(std::size_t index, std::uint8_t value) {
  Bytes f = kType1;
  // at() throws for an index past the 46 bytes instead of writing out of range.
  f.at(index) = value;
  return f;
}

// Detection checks the type byte, the size and the body bytes: byte 40 lies inside the body and
// byte 45 is its last, and a set low nibble in either is refused.
TEST(LegacyWii, Detection) {
  struct Case {
    const char* why;
    Bytes frame;
    bool accepted;
  } cases[] = {
      {"type 1, 46 bytes", kType1, true},
      {"type 2, 46 bytes", type1_with(0, 2), true},
      {"type 4", type1_with(0, 4), false},
      {"type 0", type1_with(0, 0), false},
      {"low nibble in the body", type1_with(40, 0x01), false},
      {"low nibble in the last byte", type1_with(45, 0xEC), false},
      {"marker not tested", type1_with(1, 0x07), true},
      {"45 bytes", Bytes(kType1.begin(), kType1.end() - 1), false},
      {"48 bytes", test::concat(kType1, hex("00 00")), false},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_legacy_wii_packet(c.frame), c.accepted) << c.why;
}

// The value is mapped from 0 to 2^bits-1 onto 0 to 255 and rounded to nearest: 32 with 6 bits is
// 32 * 255 / 63, about 129.5, giving 130. Values past the top give 255, negatives give 0, and
// widths of 0, -3 or 200 give 0.
TEST(ScaleBits, Tables) {
  struct Case {
    std::int64_t value;
    int bits;
    int scaled;
  } cases[] = {
      {0, 6, 0},    {1, 6, 4},     {31, 6, 125},  {32, 6, 130},  {62, 6, 251}, {63, 6, 255},
      {0, 5, 0},    {1, 5, 8},     {15, 5, 123},  {16, 5, 132},  {30, 5, 247}, {31, 5, 255},
      {40, 6, 162}, {20, 6, 81},   {21, 5, 173},  {9, 5, 74},    {3, 5, 25},
      {64, 6, 255}, {1000, 5, 255}, {-1, 6, 0},   {-100, 5, 0},  {7, 0, 0},    {7, -3, 0},
      {255, 8, 255}, {1, 1, 255},   {INT64_MAX, 63, 255}, {INT64_MAX, 200, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_scale_bits_to_u8(c.value, c.bits), c.scaled) << c.value << " with " << c.bits << " bits";
}

// Each byte must be 0x31 or 0x00, one per bit, and only 8, 16, 32 and 64 bytes map to a type; a
// single 0x30 spoils the frame.
TEST(LegacyCtrl, Detection) {
  struct Case {
    const char* why;
    Bytes frame;
    std::optional<std::string> type;
  } cases[] = {
      {"eight 0x31", repeat(0x31, 8), "nes"},
      {"16 mixed", test::concat(repeat(0x31, 8), repeat(0x00, 8)), "snes"},
      {"32 zeros", repeat(0x00, 32), "n64"},
      {"64 zeros", repeat(0x00, 64), "gamecube"},
      {"one 0x30", test::concat(repeat(0x31, 7), hex("30")), std::nullopt},
      {"12 bytes", repeat(0x31, 12), std::nullopt},
      {"empty", {}, std::nullopt},
      {"65 bytes", repeat(0x31, 65), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_legacy_ctrl(c.frame), c.type) << c.why;
}

TEST(LegacyCtrl, ListsMatchThePackedForm) {
  const Bytes data = hex("A5 3C");
  const Bytes frame = sim::SimAdapter::legacy_ctrl_frame(data);
  // Two data bytes become 16 bytes, one per bit.
  ASSERT_EQ(frame.size(), 16u);
  EXPECT_EQ(legacy_ctrl_to_list(frame), binary_ctrl_to_list(data));
  // A5 = 10100101, written with NUL for each clear bit.
  EXPECT_EQ(binary_ctrl_to_list(hex("A5")), CtrlBits("1\0" "1\0\0" "1\0" "1", 8));
  EXPECT_EQ(binary_ctrl_to_list({}), CtrlBits{});
}

// Report bytes per controller type; names must match exactly, so a different case, an abbreviation
// or a trailing space gives 0.
TEST(LegacyCtrl, ExpectedBytes) {
  struct Case {
    const char* type;
    int bytes;
  } cases[] = {{"nes", 1}, {"snes", 2}, {"n64", 4}, {"gamecube", 8}, {"classiccontroller", 8},
               {"GC", 0},  {"", 0},     {"NES", 0}, {"gamecube ", 0}};
  for (const auto& c : cases) EXPECT_EQ(expected_ctrl_bytes(c.type), c.bytes) << c.type;
}

// A text line must be non-empty and end in CR; NUL and 0x80 are refused while 0x7F passes, and an
// LF at the end does not count.
TEST(LegacyText, Detection) {
  struct Case {
    const char* why;
    Bytes frame;
    bool accepted;
  } cases[] = {
      {"lone CR", hex("0D"), true},
      {"OK CR", hex("4F 4B 0D"), true},
      {"empty", {}, false},
      {"LF last", hex("41 42 0A"), false},
      {"no CR", hex("41 42"), false},
      {"NUL inside", hex("41 00 0D"), false},
      {"high byte", hex("41 80 0D"), false},
      {"0x7F is fine", hex("7F 0D"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_legacy_ascii(c.frame), c.accepted) << c.why;
}

}  // namespace
}  // namespace tavrel::protocol
