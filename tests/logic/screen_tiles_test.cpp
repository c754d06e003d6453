// Square tiles (8 by 8, 16 by 16) and four-row tiles (4, 8, 16 columns by half a page).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logic/screen_decode.h"
#include "logic/screen_test_util.h"

namespace tavrel {
namespace {

using namespace screen_test;

Bytes mask_with(std::size_t len, std::initializer_list<std::size_t> items) {
  Bytes m(len, 0);
  for (std::size_t n : items) m[n >> 3] = static_cast<std::uint8_t>(m[n >> 3] | (1u << (n & 7)));
  return m;
}

// ---- square tiles ----

TEST(ScreenSquareTiles, WorkedExamples) {
  const Bytes shadow = random_bytes(1024, 1);
  const Bytes outline{0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  const Bytes d8 = cat({{0x00, 0x00, 0x01}, repeat(13, 0), outline});
  EXPECT_EQ(_px_d8_decode(d8, shadow, 128, 64), put(shadow, 128, outline));

  const Bytes d16i{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(_px_d16i_decode(d16i, shadow, 128, 64), xor_range(xor_range(shadow, 0, 16, 0xFF), 128, 16, 0xFF));
}

TEST(ScreenSquareTiles, EightByEightEdgeCases) {
  const Bytes shadow = random_bytes(1024, 2);
  // All 128 tiles: the data lands in tile order, not frame order.
  const Bytes tiles = random_bytes(1024, 3);
  const auto all = _px_d8_decode(cat({repeat(16, 0xFF), tiles}), shadow, 128, 64);
  ASSERT_TRUE(all.has_value());
  EXPECT_TRUE(std::equal(tiles.begin() + 8, tiles.begin() + 16, all->begin() + 8));     // tile 1
  EXPECT_TRUE(std::equal(tiles.begin() + 128, tiles.begin() + 136, all->begin() + 128));  // tile 16
  EXPECT_TRUE(std::equal(tiles.begin() + 1016, tiles.end(), all->begin() + 1016));       // tile 127
  EXPECT_EQ(_px_d8_decode(cat({repeat(16, 0xFF), Bytes(tiles.begin(), tiles.end() - 1)}), shadow, 128, 64),
            std::nullopt);

  // Invert bit without change bit: tile 5 stays.
  EXPECT_EQ(_px_d8i_decode(cat({repeat(16, 0), mask_with(16, {5})}), shadow, 128, 64), shadow);

  // Tiles 3 and 6 take data, tile 4 flips between them without consuming any.
  const Bytes a = random_bytes(8, 4);
  const Bytes b = random_bytes(8, 5);
  const auto mixed = _px_d8i_decode(cat({mask_with(16, {3, 4, 6}), mask_with(16, {4}), a, b}), shadow, 128, 64);
  EXPECT_EQ(mixed, xor_range(put(put(shadow, 24, a), 48, b), 32, 8, 0xFF));

  // A header alone is enough when every changed tile is inverted.
  EXPECT_EQ(_px_d8i_decode(cat({mask_with(16, {0, 127}), mask_with(16, {0, 127})}), shadow, 128, 64),
            xor_range(xor_range(shadow, 0, 8, 0xFF), 1016, 8, 0xFF));
}

TEST(ScreenSquareTiles, SixteenBySixteenPlacesBothPages) {
  const Bytes shadow = random_bytes(1024, 6);
  const Bytes t = random_bytes(32, 7);
  const Bytes upper(t.begin(), t.begin() + 16);
  const Bytes lower(t.begin() + 16, t.end());
  EXPECT_EQ(_px_d16_decode(cat({{0x80, 0, 0, 0}, t}), shadow, 128, 64), put(put(shadow, 112, upper), 240, lower));
  EXPECT_EQ(_px_d16_decode(cat({{0, 0, 0, 0x80}, t}), shadow, 128, 64), put(put(shadow, 880, upper), 1008, lower));
  EXPECT_EQ(_px_d16_decode(cat({{0, 0, 0, 0x80}, Bytes(t.begin(), t.end() - 1)}), shadow, 128, 64), std::nullopt);

  // Flipping the same tile twice restores it; the geometry makes no difference.
  const Bytes flip{0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
  const auto once = _px_d16i_decode(flip, shadow, 64, 32);
  ASSERT_TRUE(once.has_value());
  EXPECT_NE(*once, shadow);
  EXPECT_EQ(_px_d16i_decode(flip, *once, 0, 0), shadow);
}

// ---- four-row tiles ----

TEST(ScreenFourRowTiles, WorkedExample) {
  const Bytes shadow = random_bytes(1024, 8);
  const Bytes d4 = cat({mask_with(64, {101}), {0xA5, 0xFF, 0x0F, 0x3C}});
  ASSERT_EQ(d4.size(), 68u);
  Bytes want = shadow;
  const Bytes high{0xA0, 0xF0, 0x00, 0x30};
  for (std::size_t b = 0; b < 4; ++b) want[148 + b] = static_cast<std::uint8_t>((shadow[148 + b] & 0x0F) | high[b]);
  EXPECT_EQ(_px_d4_decode(d4, shadow, 128, 64), want);
  EXPECT_EQ(_px_d4_decode(Bytes(d4.begin(), d4.end() - 1), shadow, 128, 64), std::nullopt);

  const Bytes d4i = cat({mask_with(64, {101}), mask_with(64, {101})});
  ASSERT_EQ(d4i.size(), 128u);
  EXPECT_EQ(_px_d4i_decode(d4i, shadow, 128, 64), xor_range(shadow, 148, 4, 0xF0));
}

struct FourRowForm {
  std::string tag;
  ScreenDeltaDecoder decode;
  int tw;
  bool invert;
};

const std::vector<FourRowForm>& four_row_forms() {
  static const std::vector<FourRowForm> forms = {
      {"ScreenD4:", _px_d4_decode, 4, false},       {"ScreenD4I:", _px_d4i_decode, 4, true},
      {"ScreenD8x4:", _px_d8x4_decode, 8, false},   {"ScreenD8x4I:", _px_d8x4i_decode, 8, true},
      {"ScreenD16x4:", _px_d16x4_decode, 16, false}, {"ScreenD16x4I:", _px_d16x4i_decode, 16, true},
  };
  return forms;
}

TEST(ScreenFourRowTiles, NibblesCornersAndCursor) {
  const Bytes shadow = random_bytes(1024, 9);
  for (const auto& f : four_row_forms()) {
    SCOPED_TRACE(f.tag);
    const std::size_t tw = static_cast<std::size_t>(f.tw);
    const std::size_t ncols = 128 / tw;
    const std::size_t m = 16 * ncols / 8;
    const Bytes inv_none = f.invert ? Bytes(m, 0) : Bytes{};

    // An even half-page row takes bits 0 to 3 only, an odd one bits 4 to 7.
    const auto even_a = f.decode(cat({mask_with(m, {0}), inv_none, repeat(tw, 0x5A)}), shadow, 128, 64);
    const auto even_b = f.decode(cat({mask_with(m, {0}), inv_none, repeat(tw, 0x0A)}), shadow, 128, 64);
    ASSERT_TRUE(even_a.has_value());
    EXPECT_EQ(even_a, even_b);
    for (std::size_t b = 0; b < tw; ++b) EXPECT_EQ((*even_a)[b], (shadow[b] & 0xF0) | 0x0A);
    const auto odd_a = f.decode(cat({mask_with(m, {ncols}), inv_none, repeat(tw, 0xA5)}), shadow, 128, 64);
    const auto odd_b = f.decode(cat({mask_with(m, {ncols}), inv_none, repeat(tw, 0xA0)}), shadow, 128, 64);
    ASSERT_TRUE(odd_a.has_value());
    EXPECT_EQ(odd_a, odd_b);
    for (std::size_t b = 0; b < tw; ++b) EXPECT_EQ((*odd_a)[b], (shadow[b] & 0x0F) | 0xA0);

    // The last tile reaches column 127 of row 63: the top nibbles of the last bytes.
    const auto last = f.decode(cat({mask_with(m, {16 * ncols - 1}), inv_none, repeat(tw, 0xFF)}), shadow, 128, 64);
    Bytes want = shadow;
    for (std::size_t b = 1024 - tw; b < 1024; ++b) want[b] |= 0xF0;
    EXPECT_EQ(last, want);

    if (!f.invert) continue;
    // Tile 1 flips between tiles 0 and 2 and takes no data, so tile 2 reads the second
    // data block; an invert bit without its change bit does nothing.
    const Bytes a = repeat(tw, 0x03);
    const Bytes c = repeat(tw, 0x0C);
    const auto mixed = f.decode(cat({mask_with(m, {0, 1, 2}), mask_with(m, {1, 5}), a, c}), shadow, 128, 64);
    Bytes mixed_want = shadow;
    for (std::size_t b = 0; b < tw; ++b) {
      mixed_want[b] = static_cast<std::uint8_t>((shadow[b] & 0xF0) | 0x03);
      mixed_want[tw + b] ^= 0x0F;
      mixed_want[2 * tw + b] = static_cast<std::uint8_t>((shadow[2 * tw + b] & 0xF0) | 0x0C);
    }
    EXPECT_EQ(mixed, mixed_want);
    // Two flips of the same tile restore it.
    const Bytes flip = cat({mask_with(m, {37}), mask_with(m, {37})});
    const auto once = f.decode(flip, shadow, 128, 64);
    ASSERT_TRUE(once.has_value());
    EXPECT_NE(*once, shadow);
    EXPECT_EQ(f.decode(flip, *once, 128, 64), shadow);
  }
}

TEST(ScreenFourRowTiles, SharedDecoderRefusesOtherTileWidths) {
  const Bytes shadow = random_bytes(1024, 10);
  for (int tw : {0, 1, 5, 32, -4}) {
    EXPECT_EQ(_px_d4tall_decode_impl(Bytes(256, 0), shadow, tw, false), std::nullopt) << tw;
  }
  EXPECT_EQ(_px_d4tall_decode_impl(Bytes(64, 0), shadow, 4, false), shadow);
}

}  // namespace
}  // namespace tavrel
