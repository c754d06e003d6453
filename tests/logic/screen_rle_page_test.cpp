// Run-length frames, page deltas and quarter-page deltas, plus the rules every delta
// form shares (header and item lengths, surplus data, all-or-nothing).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logic/screen_decode.h"
#include "logic/screen_test_util.h"

namespace tavrel {
namespace {

using namespace screen_test;

// expected is the frame length the decoder must fill; result is the decoded frame, or nothing if
// the stream is refused.
struct RleCase {
  std::string name;
  Bytes data;
  std::size_t expected;
  std::optional<Bytes> result;
};

// As the cases show, a control byte with bit 7 set repeats the next byte (low seven bits + 1)
// times, and one without it copies that many bytes; e.g. 0x83 gives four 0x00, then 0x01 copies AA
// BB, six in all.
TEST(ScreenRle, DecodesPacketsAndRefusesEveryMalformedStream) {
  const Bytes lit128 = random_bytes(128, 1);
  Bytes blank_screen;
  // Each 0xFF 0x00 pair is 128 zeros, so eight pairs fill 1024 bytes.
  for (int i = 0; i < 8; ++i) blank_screen = cat({blank_screen, {0xFF, 0x00}});
  Bytes seven_repeats;
  // Seven pairs give 896 bytes, short of the 1024 expected.
  for (int i = 0; i < 7; ++i) seven_repeats = cat({seven_repeats, {0xFF, 0x00}});

  // The output must match the expected length exactly and every input byte must be used: leftover
  // data, a short frame or a run that overruns the frame are all refused.
  const std::vector<RleCase> cases = {
      {"repeat then literal", {0x83, 0x00, 0x01, 0xAA, 0xBB}, 6, Bytes{0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB}},
      {"blank 128x64 screen", blank_screen, 1024, repeat(1024, 0)},
      {"one byte behind the frame", cat({blank_screen, {0x00}}), 1024, std::nullopt},
      {"seven repeats fall short", seven_repeats, 1024, std::nullopt},
      {"literal of one", {0x00, 0x42}, 1, Bytes{0x42}},
      {"repeat of one", {0x80, 0x42}, 1, Bytes{0x42}},
      {"literal of 128", cat({{0x7F}, lit128}), 128, lit128},
      {"repeat of 128", {0xFF, 0x07}, 128, repeat(128, 0x07)},
      {"repeat without value byte", {0x85}, 6, std::nullopt},
      {"literal runs past the data", cat({{0x7F}, random_bytes(127, 2)}), 128, std::nullopt},
      {"empty data", {}, 1024, std::nullopt},
      {"empty data for an empty frame", {}, 0, Bytes{}},
      {"repeat overruns the frame", {0x85, 0x01}, 5, std::nullopt},
      {"literal overruns the frame", {0x02, 1, 2, 3}, 2, std::nullopt},
      {"frame of another size", blank_screen, 960, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_px_rle_decode(c.data, c.expected), c.result) << c.name;
  }
}

struct PageCase {
  std::string name;
  int w;
  int h;
  std::size_t shadow_len;
  Bytes data;
  // Expected: the shadow with these (offset, bytes) runs replaced, or nothing.
  std::optional<std::vector<std::pair<std::size_t, Bytes>>> writes;
};

// As the cases show, bit p of the one-byte mask replaces page p, the w bytes starting at p*w, with
// the next w data bytes; e.g. 0x81 at width 128 writes offsets 0 and 896.
TEST(ScreenPageDelta, ReplacesWholePagesOfTheScreenWidth) {
  const Bytes a = random_bytes(128, 10);
  const Bytes b = random_bytes(128, 11);
  const Bytes c64 = random_bytes(64, 12);
  using Writes = std::vector<std::pair<std::size_t, Bytes>>;
  const std::vector<PageCase> cases = {
      {"empty mask", 128, 64, 1024, {0x00}, Writes{}},
      {"empty mask, surplus ignored", 128, 64, 1024, cat({{0x00}, a}), Writes{}},
      {"empty data", 128, 64, 1024, {}, std::nullopt},
      {"pages 0 and 7", 128, 64, 1024, cat({{0x81}, a, b}), Writes{{0, a}, {896, b}}},
      {"page 7 data missing", 128, 64, 1024, cat({{0x81}, a}), std::nullopt},
      {"one byte short", 128, 64, 1024, cat({{0x01}, Bytes(a.begin(), a.end() - 1)}), std::nullopt},
      {"four pages: high bits ignored", 128, 32, 512, cat({{0xF1}, a}), Writes{{0, a}}},
      {"64 wide", 64, 64, 512, cat({{0x02}, c64}), Writes{{64, c64}}},
      {"taller than 8 pages", 64, 128, 1024, cat({{0x80}, c64}), Writes{{448, c64}}},
      {"page beyond a shorter shadow", 128, 60, 960, cat({{0x80}, b}), std::nullopt},
      {"page inside a shorter shadow", 128, 60, 960, cat({{0x40}, b}), Writes{{768, b}}},
      {"no width", 0, 64, 1024, {0x00}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A random shadow makes any stray write to a page that should stay unchanged show in the
    // comparison.
    const Bytes shadow = random_bytes(c.shadow_len, 99);
    const auto got = _px_page_delta_decode(c.data, shadow, c.w, c.h);
    if (!c.writes) {
      EXPECT_EQ(got, std::nullopt) << c.name;
      continue;
    }
    Bytes want = shadow;
    for (const auto& [off, bytes] : *c.writes) want = put(want, off, bytes);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(ScreenQuarterDelta, ReplacesQuarterPagesAndIgnoresGeometry) {
  const Bytes shadow = random_bytes(1024, 5);
  const Bytes q = random_bytes(32, 6);
  const Bytes r = random_bytes(32, 7);

  // Bit k of the four mask bytes (LSB first) replaces the 32 bytes at k*32; 0x20 is bit 5, offset
  // 160; bit 31 is offset 992.
  EXPECT_EQ(_px_quarter_delta_decode(cat({{0x20, 0, 0, 0}, q}), shadow, 128, 64), put(shadow, 160, q));
  EXPECT_EQ(_px_quarter_delta_decode(cat({{0x01, 0, 0, 0x80}, q, r}), shadow, 128, 64),
            put(put(shadow, 0, q), 992, r));
  // The second item is one byte short, so nothing is applied at all, not even the first item.
  EXPECT_EQ(_px_quarter_delta_decode(cat({{0x01, 0, 0, 0x80}, q, Bytes(31, 0)}), shadow, 128, 64), std::nullopt);
  EXPECT_EQ(_px_quarter_delta_decode(Bytes{0, 0, 0}, shadow, 128, 64), std::nullopt);
  EXPECT_EQ(_px_quarter_delta_decode(Bytes{0, 0, 0, 0}, shadow, 128, 64), shadow);
  // Width and height, even 0x0, do not change where the quarter pages go.
  for (auto [w, h] : {std::pair{64, 32}, std::pair{0, 0}, std::pair{1024, 1024}}) {
    EXPECT_EQ(_px_quarter_delta_decode(cat({{0x20, 0, 0, 0}, q}), shadow, w, h), put(shadow, 160, q)) << w << "x" << h;
  }
}

// The shared length rules, checked on every delta form by its header, the data of one
// item, and the number of items.
struct DeltaShape {
  std::string tag;
  ScreenDeltaDecoder decode;
  // mask_bytes is the size of the change mask, one bit per item; item_bytes is the data each set
  // bit takes.
  std::size_t mask_bytes;
  // Forms with invert carry a second mask of the same size after the change mask.
  bool invert;
  std::size_t item_bytes;
};

const std::vector<DeltaShape>& delta_shapes() {
  static const std::vector<DeltaShape> shapes = {
      {"ScreenPD:", _px_page_delta_decode, 1, false, 128},    {"ScreenQD:", _px_quarter_delta_decode, 4, false, 32},
      {"ScreenD8:", _px_d8_decode, 16, false, 8},             {"ScreenD8I:", _px_d8i_decode, 16, true, 8},
      {"ScreenD16:", _px_d16_decode, 4, false, 32},           {"ScreenD16I:", _px_d16i_decode, 4, true, 32},
      {"ScreenD4:", _px_d4_decode, 64, false, 4},             {"ScreenD4I:", _px_d4i_decode, 64, true, 4},
      {"ScreenD8x4:", _px_d8x4_decode, 32, false, 8},         {"ScreenD8x4I:", _px_d8x4i_decode, 32, true, 8},
      {"ScreenD16x4:", _px_d16x4_decode, 16, false, 16},      {"ScreenD16x4I:", _px_d16x4i_decode, 16, true, 16},
      {"ScreenRow:", _px_row_decode, 8, false, 16},           {"ScreenRowI:", _px_rowi_decode, 8, true, 16},
  };
  return shapes;
}

TEST(ScreenDeltaRules, HeaderItemLengthsSurplusAndAllOrNothing) {
  const Bytes shadow = random_bytes(1024, 42);
  for (const auto& s : delta_shapes()) {
    SCOPED_TRACE(s.tag);
    // With an invert mask the header is twice the size of the change mask.
    const std::size_t header = s.invert ? 2 * s.mask_bytes : s.mask_bytes;
    // A zero change mask copies the shadow; one byte less than the header is refused.
    EXPECT_EQ(s.decode(Bytes(header, 0), shadow, 128, 64), shadow);
    EXPECT_EQ(s.decode(Bytes(header - 1, 0), shadow, 128, 64), std::nullopt);
    // Invert bits alone change nothing and take no data.
    if (s.invert) {
      EXPECT_EQ(s.decode(cat({Bytes(s.mask_bytes, 0), Bytes(s.mask_bytes, 0xFF)}), shadow, 128, 64), shadow);
    }

    // First and last item changed: exactly two items of data decode, one byte less (or no
    // item data at all) does not, and surplus is ignored.
    Bytes mask(header, 0);
    mask[0] = 0x01;
    const std::size_t last_byte = s.tag == "ScreenPD:" ? 0 : s.mask_bytes - 1;
    // Bit 0 of the first mask byte and bit 7 of the last one select the first and the last item.
    mask[last_byte] |= 0x80;
    const Bytes items = random_bytes(2 * s.item_bytes, 7);
    const auto full = s.decode(cat({mask, items}), shadow, 128, 64);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), shadow.size());
    EXPECT_NE(*full, shadow);
    // Data past the two items changes nothing in the result.
    EXPECT_EQ(s.decode(cat({mask, items, random_bytes(40, 8)}), shadow, 128, 64), full);
    EXPECT_EQ(s.decode(cat({mask, Bytes(items.begin(), items.end() - 1)}), shadow, 128, 64), std::nullopt);
    EXPECT_EQ(s.decode(mask, shadow, 128, 64), std::nullopt);
  }
}

TEST(ScreenDeltaRules, NeverWritesBeyondAShorterShadowAndCarriesALongerOne) {
  for (const auto& s : delta_shapes()) {
    if (s.tag == "ScreenPD:") continue;  // follows the given geometry, tested above
    SCOPED_TRACE(s.tag);
    const std::size_t header = s.invert ? 2 * s.mask_bytes : s.mask_bytes;
    // Every item changed: the last ones address frame bytes up to 1023.
    const Bytes all = cat({Bytes(s.mask_bytes, 0xFF), Bytes(header - s.mask_bytes, 0), random_bytes(2200, 3)});
    // The last items write up to byte 1023, so a 960-byte or empty shadow is refused rather than
    // written past its end.
    EXPECT_EQ(s.decode(all, random_bytes(960, 4), 128, 60), std::nullopt);
    EXPECT_EQ(s.decode(all, Bytes{}, 128, 64), std::nullopt);

    const Bytes longer = random_bytes(1100, 5);
    const auto got = s.decode(all, longer, 128, 64);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), longer.size());
    // A longer shadow keeps its size, and its bytes from 1024 onward come through unchanged.
    EXPECT_TRUE(std::equal(got->begin() + 1024, got->end(), longer.begin() + 1024));
  }
}

}  // namespace
}  // namespace tavrel
