// The simulated adapter's encoders against the program's decoders: the worked examples
// byte for byte, and decode(encode(previous, next)) == next for every form over many
// frame pairs, among them tiles that all flip and a menu cursor moving.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "logic/screen_decode.h"
#include "logic/screen_test_util.h"
#include "simadapter/screen_encode.h"

namespace tavrel {
namespace {

using namespace screen_test;
using sim::ScreenForm;

// Maps each form to its decoder, with the screen 128 by 64 unless given. Pixels needs no decoding
// and returns the data itself. Run-length output must fill w*h bits rounded up to whole bytes:
// (128*64 + 7) / 8 = 1024.
std::optional<Bytes> decode(ScreenForm form, const Bytes& data, const Bytes& prev, int w = 128, int h = 64) {
  switch (form) {
    case ScreenForm::Pixels: return data;
    case ScreenForm::Rle: return _px_rle_decode(data, (static_cast<std::size_t>(w) * h + 7) / 8);
    case ScreenForm::PageDelta: return _px_page_delta_decode(data, prev, w, h);
    case ScreenForm::QuarterDelta: return _px_quarter_delta_decode(data, prev, w, h);
    case ScreenForm::D8: return _px_d8_decode(data, prev, w, h);
    case ScreenForm::D8I: return _px_d8i_decode(data, prev, w, h);
    case ScreenForm::D16: return _px_d16_decode(data, prev, w, h);
    case ScreenForm::D16I: return _px_d16i_decode(data, prev, w, h);
    case ScreenForm::D4: return _px_d4_decode(data, prev, w, h);
    case ScreenForm::D4I: return _px_d4i_decode(data, prev, w, h);
    case ScreenForm::D8x4: return _px_d8x4_decode(data, prev, w, h);
    case ScreenForm::D8x4I: return _px_d8x4i_decode(data, prev, w, h);
    case ScreenForm::D16x4: return _px_d16x4_decode(data, prev, w, h);
    case ScreenForm::D16x4I: return _px_d16x4i_decode(data, prev, w, h);
    case ScreenForm::Row: return _px_row_decode(data, prev, w, h);
    case ScreenForm::RowI: return _px_rowi_decode(data, prev, w, h);
  }
  // Reached only for a form value that no case above lists.
  return std::nullopt;
}

// Sets bit n & 7 of byte n >> 3 for each item. Item 101, for example, sets bit 5 of byte 12, and a
// repeated item leaves that bit set once.
Bytes mask_with(std::size_t len, std::initializer_list<std::size_t> items) {
  Bytes m(len, 0);
  for (std::size_t n : items) m[n >> 3] = static_cast<std::uint8_t>(m[n >> 3] | (1u << (n & 7)));
  return m;
}

TEST(ScreenEncode, ReproducesTheWorkedExamplesByteForByte) {
  const Bytes s = random_bytes(1024, 1);
  const Bytes a = random_bytes(128, 2);
  const Bytes b = random_bytes(128, 3);
  const Bytes q = random_bytes(32, 4);
  const Bytes outline{0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};

  Bytes blank_rle;
  // A control byte 0x80 | n repeats the next byte n + 1 times, so 0xFF 0x00 gives 128 zeros, and
  // eight such pairs cover all 1024 bytes.
  for (int i = 0; i < 8; ++i) blank_rle = cat({blank_rle, {0xFF, 0x00}});
  EXPECT_EQ(sim::encode_rle(Bytes(1024, 0)), blank_rle);
  // The four zeros become 0x83 0x00. The two bytes that follow need a literal, whose control byte
  // n (0x01 here) means n + 1 bytes.
  EXPECT_EQ(sim::encode_rle(Bytes{0, 0, 0, 0, 0xAA, 0xBB}), (Bytes{0x83, 0x00, 0x01, 0xAA, 0xBB}));

  // Offset 0 is page 0 and offset 896 = 7 * 128 is page 7. The one-byte header therefore sets bits
  // 0 and 7 (0x81), and the page data follows in page order.
  EXPECT_EQ(sim::encode_page_delta(s, put(put(s, 0, a), 896, b), 128, 64), cat({{0x81}, a, b}));
  // Byte 160 starts 32-byte quarter 160 / 32 = 5, so bit 5 of the first of four header bytes is
  // set (0x20).
  EXPECT_EQ(sim::encode_quarter_delta(s, put(s, 160, q)), cat({{0x20, 0, 0, 0}, q}));
  // Offset 128 is page 1, column 0, which is 8-by-8 tile 16 (16 tiles per page). That sets bit 0
  // of header byte 2, and the 16-byte header is followed by the tile's eight bytes.
  EXPECT_EQ(sim::encode_square_delta(s, put(s, 128, outline), 8, false), cat({{0, 0, 1}, repeat(13, 0), outline}));
  // Flipping bytes 0 to 15 of pages 0 and 1 inverts 16-by-16 tile 0 completely. Both four-byte
  // masks then set bit 0 and no tile data follows.
  EXPECT_EQ(sim::encode_square_delta(s, xor_range(xor_range(s, 0, 16, 0xFF), 128, 16, 0xFF), 16, true),
            (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));

  // Four-row tile 101: columns 20 to 23, pixel rows 12 to 15. The low nibbles of the
  // shadow already match, so the encoder's whole column bytes are the example's.
  Bytes d4_prev = s;
  // With 32 four-column tiles per half-page row, tile 101 = 3 * 32 + 5 is half-row 3, which is odd
  // and so the high nibble of page 1. Its columns start at 5 * 4 = 20, which is byte 128 + 20 =
  // 148.
  const Bytes d4_cols{0xA5, 0xFF, 0x0F, 0x3C};
  for (std::size_t i = 0; i < 4; ++i) d4_prev[148 + i] = static_cast<std::uint8_t>((d4_cols[i] & 0x0F) | 0x50);
  EXPECT_EQ(sim::encode_four_row_delta(d4_prev, put(d4_prev, 148, d4_cols), 4, false),
            cat({mask_with(64, {101}), d4_cols}));
  // XOR with 0xF0 flips every pixel of the tile. The change mask and the invert mask each set bit
  // 101, and the encoder sends no column bytes.
  EXPECT_EQ(sim::encode_four_row_delta(s, xor_range(s, 148, 4, 0xF0), 4, true),
            cat({mask_with(64, {101}), mask_with(64, {101})}));

  // Pixel row 13 with columns 0 and 7 lit.
  Bytes row13 = s;
  // Row 13 is bit 13 % 8 = 5 (0x20) of page 1, bytes 128 to 255. Each byte gets that bit set for
  // columns 0 and 7 and cleared everywhere else.
  for (std::size_t x = 0; x < 128; ++x) {
    row13[128 + x] = (x == 0 || x == 7) ? (row13[128 + x] | 0x20) : (row13[128 + x] & 0xDF);
  }
  // The 8-byte row mask has bit 13 (byte 1 = 0x20). Then come 16 bytes of one bit per column,
  // where columns 0 and 7 give 0x81 in the first byte.
  EXPECT_EQ(sim::encode_row_delta(s, row13, false), cat({{0, 0x20, 0, 0, 0, 0, 0, 0, 0x81}, repeat(15, 0)}));
  // A row that flips entirely sets its bit in both masks and needs no row data.
  EXPECT_EQ(sim::encode_row_delta(s, xor_range(s, 128, 128, 0x20), true),
            (Bytes{0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0}));
}

TEST(ScreenEncode, PayloadsCarryTheTagOfTheirForm) {
  const Bytes prev = random_bytes(1024, 5);
  const Bytes next = random_bytes(1024, 6);
  for (ScreenForm form : sim::ALL_SCREEN_FORMS) {
    const auto payload = sim::screen_payload(form, prev, next);
    ASSERT_TRUE(payload.has_value());
    const std::string_view tag = sim::screen_tag(form);
    ASSERT_GT(payload->size(), tag.size());
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), payload->begin())) << tag;
    // Every tag is exactly one character longer than its form's name.
    EXPECT_EQ(sim::screen_form_name(form).size() + 1, tag.size());
  }
  // A tagged payload is the tag's characters followed directly by the data bytes.
  EXPECT_EQ(sim::tagged_payload("cGC:", Bytes{1, 2}), (Bytes{'c', 'G', 'C', ':', 1, 2}));
}

// Frame pairs of the kinds a screen goes through.
struct FramePair {
  std::string kind;
  Bytes prev;
  Bytes next;
};

// The frame pairs depend only on the seed, so a failure reported with its seed can be reproduced
// exactly.
std::vector<FramePair> frame_pairs(std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Both bounds are inclusive.
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<FramePair> pairs;
  const Bytes base = random_bytes(1024, seed);

  pairs.push_back({"unrelated", base, random_bytes(1024, seed + 1)});
  pairs.push_back({"same", base, base});
  Bytes flipped = base;
  for (auto& v : flipped) v = static_cast<std::uint8_t>(~v);
  pairs.push_back({"every pixel flipped", base, flipped});

  Bytes sparse = base;
  // One to twelve single-bit flips. Two of them can hit the same bit and cancel out.
  for (int i = 0, n = pick(1, 12); i < n; ++i) sparse[static_cast<std::size_t>(pick(0, 1023))] ^= static_cast<std::uint8_t>(1u << pick(0, 7));
  pairs.push_back({"a few pixels", base, sparse});

  // An inverted rectangle: tiles wholly inside it all flip, those on its edge change.
  Bytes rect = base;
  // Because w is at most 127 - x0 and h at most 63 - y0, the rectangle stays inside the 128-by-64
  // screen.
  const int x0 = pick(0, 100), y0 = pick(0, 40), w = pick(1, 127 - x0), h = pick(1, 63 - y0);
  for (int y = y0; y < y0 + h; ++y) {
    // Pixel (x, y) is bit y % 8 of byte (y / 8) * 128 + x.
    for (int x = x0; x < x0 + w; ++x) rect[static_cast<std::size_t>((y / 8) * 128 + x)] ^= static_cast<std::uint8_t>(1u << (y % 8));
  }
  pairs.push_back({"inverted rectangle", base, rect});

  // Some whole tiles flipped, some rewritten, on a tile grid chosen at random.
  Bytes tiles = base;
  for (int i = 0; i < 10; ++i) {
    const int size = std::array{4, 8, 16}[static_cast<std::size_t>(pick(0, 2))];
    // tx is aligned to the chosen tile width. Only one page row is touched, so a 16-wide tile
    // changes in its upper or lower page only.
    const int tx = pick(0, 128 / size - 1) * size, page = pick(0, 7);
    const bool flip = pick(0, 1) == 1;
    for (int x = tx; x < tx + size; ++x) {
      auto& v = tiles[static_cast<std::size_t>(page * 128 + x)];
      v = flip ? static_cast<std::uint8_t>(~v) : static_cast<std::uint8_t>(pick(0, 255));
    }
  }
  pairs.push_back({"tiles flipped and rewritten", base, tiles});

  const int cursor = pick(0, 20);
  pairs.push_back({"menu cursor step", sim::menu_frame(cursor), sim::menu_frame(cursor + 1)});
  pairs.push_back({"menu from blank", sim::blank_frame(), sim::menu_frame(cursor)});
  return pairs;
}

TEST(ScreenRoundTrip, EveryFormRebuildsTheNextFrame) {
  // Every form is run over every pair kind for seeds 1 to 20.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    for (const auto& pair : frame_pairs(seed)) {
      for (ScreenForm form : sim::ALL_SCREEN_FORMS) {
        const auto data = sim::encode_screen_data(form, pair.prev, pair.next);
        ASSERT_TRUE(data.has_value()) << sim::screen_tag(form) << " " << pair.kind;
        ASSERT_EQ(decode(form, *data, pair.prev), pair.next) << sim::screen_tag(form) << " " << pair.kind << " seed " << seed;
      }
    }
  }
}

TEST(ScreenRoundTrip, InvertedFormsSendNoDataForTilesThatAllFlip) {
  const Bytes prev = random_bytes(1024, 77);
  Bytes next = prev;
  for (auto& v : next) v = static_cast<std::uint8_t>(~v);
  // When every tile changes and flips, only the two masks remain. For example, D8I has 16 + 16
  // bytes, D4I has 64 + 64, and RowI has 8 + 8.
  const std::vector<std::pair<ScreenForm, std::size_t>> headers = {
      {ScreenForm::D8I, 32},   {ScreenForm::D16I, 8},    {ScreenForm::D4I, 128},
      {ScreenForm::D8x4I, 64}, {ScreenForm::D16x4I, 32}, {ScreenForm::RowI, 16}};
  for (const auto& [form, header] : headers) {
    const auto data = sim::encode_screen_data(form, prev, next);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), header) << sim::screen_tag(form);
    // Every change bit and every invert bit is set, so each byte of both masks is 0xFF.
    EXPECT_TRUE(std::all_of(data->begin(), data->end(), [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(decode(form, *data, prev), next) << sim::screen_tag(form);
  }
}

TEST(ScreenRoundTrip, PageDeltaFollowsTheScreenGeometry) {
  for (auto [w, h] : {std::pair{128, 64}, std::pair{64, 48}, std::pair{32, 16}, std::pair{1, 8}, std::pair{100, 64}}) {
    // One byte per column per page. A 1-by-8 screen has len 1, so the change is xor_range(prev, 0,
    // 1); a 100-by-64 screen has len 800.
    const std::size_t len = static_cast<std::size_t>(w) * static_cast<std::size_t>((h + 7) / 8);
    const Bytes prev = random_bytes(len, 8);
    const Bytes next = xor_range(prev, len / 3, len / 3 + 1, 0x5A);
    const auto data = sim::encode_page_delta(prev, next, w, h);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(decode(ScreenForm::PageDelta, *data, prev, w, h), next) << w << "x" << h;
    const auto rle = sim::encode_rle(next);
    EXPECT_EQ(_px_rle_decode(rle, len), next);
  }
  // A page past the eighth cannot be sent as a page delta.
  const Bytes tall = random_bytes(64 * 16, 9);
  // A 64-by-128 screen has 16 pages and the change is in page 12. The one-byte page header reaches
  // only pages 0 to 7, so the encoder returns nullopt.
  EXPECT_EQ(sim::encode_page_delta(tall, xor_range(tall, 64 * 12, 1, 1), 64, 128), std::nullopt);
}

TEST(ScreenMenuFrames, CursorStepsAreSmallChangesOfAFullScreen) {
  const auto frames = sim::menu_cursor_frames(10);
  ASSERT_EQ(frames.size(), 10u);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].size(), 1024u);
    EXPECT_NE(frames[i], frames[i - 1]);
    const auto d8 = sim::encode_screen_data(ScreenForm::D8I, frames[i - 1], frames[i]);
    // The cursor step must cost less than sending the full 1024-byte frame.
    EXPECT_LT(d8->size(), 1024u) << "step " << i;
  }
  // The cursor wraps around: stepping once through every entry returns to frame 0.
  EXPECT_EQ(sim::menu_frame(0), sim::menu_frame(static_cast<int>(sim::menu_entries().size())));
}

}  // namespace
}  // namespace tavrel
