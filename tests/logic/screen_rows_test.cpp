// Pixel-row deltas: rows packed along the row, landing as one bit per column byte.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "logic/screen_decode.h"
#include "logic/screen_test_util.h"

namespace tavrel {
namespace {

using namespace screen_test;

Bytes row_mask(std::initializer_list<int> rows) {
  Bytes m(8, 0);
  for (int y : rows) m[static_cast<std::size_t>(y / 8)] |= static_cast<std::uint8_t>(1u << (y % 8));
  return m;
}

// The shadow with pixel row y set from `lit(x)`.
template <typename Fn>
Bytes with_row(Bytes frame, int y, Fn lit) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (y % 8));
  for (int x = 0; x < 128; ++x) {
    std::uint8_t& b = frame[static_cast<std::size_t>((y / 8) * 128 + x)];
    b = lit(x) ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
  }
  return frame;
}

TEST(ScreenRows, WorkedExample) {
  const Bytes shadow = random_bytes(1024, 1);
  const Bytes data = cat({{0x00, 0x20, 0, 0, 0, 0, 0, 0}, {0x81}, repeat(15, 0)});
  ASSERT_EQ(data.size(), 24u);
  EXPECT_EQ(_px_row_decode(data, shadow, 128, 64), with_row(shadow, 13, [](int x) { return x == 0 || x == 7; }));
  EXPECT_EQ(_px_row_decode(Bytes(data.begin(), data.end() - 1), shadow, 128, 64), std::nullopt);

  const Bytes flip{0x00, 0x20, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(_px_rowi_decode(flip, shadow, 128, 64), xor_range(shadow, 128, 128, 0x20));
}

struct RowCase {
  const char* name;
  int y;
  Bytes row;
  bool (*lit)(int x);
};

TEST(ScreenRows, PackingAlongTheRowAndPlacement) {
  const Bytes shadow = random_bytes(1024, 2);
  const std::vector<RowCase> cases = {
      {"0x01 lights the first of eight", 5, repeat(16, 0x01), [](int x) { return x % 8 == 0; }},
      {"0x80 lights the last of eight", 5, repeat(16, 0x80), [](int x) { return x % 8 == 7; }},
      {"all lit", 0, repeat(16, 0xFF), [](int) { return true; }},
      {"all dark", 63, repeat(16, 0x00), [](int) { return false; }},
      {"one byte per eight columns", 40, cat({{0x01}, repeat(14, 0), {0x80}}),
       [](int x) { return x == 0 || x == 127; }},
  };
  for (const auto& c : cases) {
    for (auto decode : {_px_row_decode, _px_rowi_decode}) {
      const Bytes header = decode == _px_row_decode ? row_mask({c.y}) : cat({row_mask({c.y}), Bytes(8, 0)});
      EXPECT_EQ(decode(cat({header, c.row}), shadow, 128, 64), with_row(shadow, c.y, c.lit)) << c.name;
    }
  }
  // Row 0 is bit 0 of bytes 0 to 127 and row 63 bit 7 of bytes 896 to 1023; nothing else moves.
  const auto top = _px_row_decode(cat({row_mask({0}), repeat(16, 0xFF)}), Bytes(1024, 0), 0, 0);
  EXPECT_EQ(top, put(Bytes(1024, 0), 0, repeat(128, 0x01)));
  const auto bottom = _px_row_decode(cat({row_mask({63}), repeat(16, 0x00)}), Bytes(1024, 0xFF), 64, 32);
  EXPECT_EQ(bottom, put(Bytes(1024, 0xFF), 896, repeat(128, 0x7F)));
}

TEST(ScreenRows, InvertMaskRules) {
  const Bytes shadow = random_bytes(1024, 3);
  // Invert bit without change bit: nothing changes and no data is needed.
  EXPECT_EQ(_px_rowi_decode(cat({row_mask({}), row_mask({9})}), shadow, 128, 64), shadow);
  // Row 10 flips between rows 2 and 20 and takes no data: row 20 reads the second block.
  const auto mixed =
      _px_rowi_decode(cat({row_mask({2, 10, 20}), row_mask({10}), repeat(16, 0xFF), repeat(16, 0x00)}), shadow, 128, 64);
  Bytes want = with_row(shadow, 2, [](int) { return true; });
  want = with_row(want, 20, [](int) { return false; });
  want = xor_range(want, 128, 128, 0x04);
  EXPECT_EQ(mixed, want);
  // Two flips of the same row restore it.
  const Bytes flip = cat({row_mask({33}), row_mask({33})});
  const auto once = _px_rowi_decode(flip, shadow, 128, 64);
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(_px_rowi_decode(flip, *once, 128, 64), shadow);
}

}  // namespace
}  // namespace tavrel
