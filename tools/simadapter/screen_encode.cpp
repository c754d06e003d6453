// Screen encoders of the simulated adapter, and its demo menu screen.
//
// Map: form names; run-length; page and quarter deltas; square tiles; four-row tiles;
// pixel rows; form dispatch and payloads; drawing (font, rectangles, the menu).

#include "simadapter/screen_encode.h"

#include <algorithm>
#include <cctype>

namespace tavrel::sim {
namespace {

// One row of the form table: its wire tag, whether it patches a previous frame, and whether the
// encoder adds a second, inverted-items mask.
struct FormInfo {
  ScreenForm form;
  std::string_view tag;
  bool delta;
  bool invert;
};

// clang-format off
constexpr std::array<FormInfo, 16> FORMS{{
    {ScreenForm::Pixels,       "ScreenPixels:",  false, false},
    {ScreenForm::Rle,          "ScreenRLE:",     false, false},
    {ScreenForm::PageDelta,    "ScreenPD:",      true,  false},
    {ScreenForm::QuarterDelta, "ScreenQD:",      true,  false},
    {ScreenForm::D8,           "ScreenD8:",      true,  false},
    {ScreenForm::D8I,          "ScreenD8I:",     true,  true},
    {ScreenForm::D16,          "ScreenD16:",     true,  false},
    {ScreenForm::D16I,         "ScreenD16I:",    true,  true},
    {ScreenForm::D4,           "ScreenD4:",      true,  false},
    {ScreenForm::D4I,          "ScreenD4I:",     true,  true},
    {ScreenForm::D8x4,         "ScreenD8x4:",    true,  false},
    {ScreenForm::D8x4I,        "ScreenD8x4I:",   true,  true},
    {ScreenForm::D16x4,        "ScreenD16x4:",   true,  false},
    {ScreenForm::D16x4I,       "ScreenD16x4I:",  true,  true},
    {ScreenForm::Row,          "ScreenRow:",     true,  false},
    {ScreenForm::RowI,         "ScreenRowI:",    true,  true},
}};
// clang-format on

const FormInfo& info(ScreenForm form) { return FORMS[static_cast<std::size_t>(form)]; }

// Bytes past the end of a frame read as 0, so an empty or short frame compares like a blank one
// and nothing reads out of bounds.
std::uint8_t at(ByteView frame, std::size_t i) { return i < frame.size() ? frame[i] : 0; }

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Item i sets bit i%8 of mask byte i/8, low bit first. Item 10, for example, sets bit 2 of the
// second mask byte.
void set_mask_bit(Bytes& out, std::size_t mask_start, std::size_t item) {
  out[mask_start + item / 8] = static_cast<std::uint8_t>(out[mask_start + item / 8] | (1u << (item % 8)));
}

// Shared layout for the masked deltas: a change mask with one bit per item, optionally a second
// mask of the same length, then the data of each changed item in item order. Each item is a list
// of (byte index, bit mask) pairs, and only the masked bits are compared.
template <typename ItemBytesFn, typename DataFn>
Bytes encode_masked(std::size_t items, bool with_invert, ByteView prev, ByteView next, ItemBytesFn item_bytes,
                    DataFn item_data) {
  const std::size_t mask_len = (items + 7) / 8;
  // Both masks are laid out before any data, so the appended item data always starts after 1 or 2
  // times mask_len bytes.
  Bytes out(with_invert ? 2 * mask_len : mask_len, 0);
  for (std::size_t item = 0; item < items; ++item) {
    bool differs = false;
    bool all_flipped = true;
    for (const auto& [index, bits] : item_bytes(item)) {
      const std::uint8_t diff = static_cast<std::uint8_t>((at(prev, index) ^ at(next, index)) & bits);
      if (diff != 0) differs = true;
      // all_flipped stays true only if every masked bit of every byte of the item changed, meaning
      // the new item is the exact inverse of the old one.
      if (diff != bits) all_flipped = false;
    }
    if (!differs) continue;
    set_mask_bit(out, 0, item);
    // An item that is entirely inverted costs only its second-mask bit and carries no data bytes.
    if (with_invert && all_flipped) {
      set_mask_bit(out, mask_len, item);
    } else {
      append(out, item_data(item));
    }
  }
  return out;
}

using ByteBits = std::pair<std::size_t, std::uint8_t>;

// Copies the whole byte at each listed index from the new frame. The bit masks only choose which
// items count as changed.
Bytes column_bytes(ByteView next, const std::vector<ByteBits>& bytes) {
  Bytes data;
  data.reserve(bytes.size());
  for (const auto& [index, bits] : bytes) data.push_back(at(next, index));
  return data;
}

// ---- font ----

// 5 by 7 glyphs for ' ' to 'Z', one byte per column, bit 0 the top row.
// clang-format off
constexpr std::array<std::array<std::uint8_t, 5>, 59> FONT{{
    {0x00,0x00,0x00,0x00,0x00}, {0x00,0x00,0x5F,0x00,0x00}, {0x00,0x07,0x00,0x07,0x00}, {0x14,0x7F,0x14,0x7F,0x14},
    {0x24,0x2A,0x7F,0x2A,0x12}, {0x23,0x13,0x08,0x64,0x62}, {0x36,0x49,0x55,0x22,0x50}, {0x00,0x05,0x03,0x00,0x00},
    {0x00,0x1C,0x22,0x41,0x00}, {0x00,0x41,0x22,0x1C,0x00}, {0x08,0x2A,0x1C,0x2A,0x08}, {0x08,0x08,0x3E,0x08,0x08},
    {0x00,0x50,0x30,0x00,0x00}, {0x08,0x08,0x08,0x08,0x08}, {0x00,0x60,0x60,0x00,0x00}, {0x20,0x10,0x08,0x04,0x02},
    {0x3E,0x51,0x49,0x45,0x3E}, {0x00,0x42,0x7F,0x40,0x00}, {0x42,0x61,0x51,0x49,0x46}, {0x21,0x41,0x45,0x4B,0x31},
    {0x18,0x14,0x12,0x7F,0x10}, {0x27,0x45,0x45,0x45,0x39}, {0x3C,0x4A,0x49,0x49,0x30}, {0x01,0x71,0x09,0x05,0x03},
    {0x36,0x49,0x49,0x49,0x36}, {0x06,0x49,0x49,0x29,0x1E}, {0x00,0x36,0x36,0x00,0x00}, {0x00,0x56,0x36,0x00,0x00},
    {0x00,0x08,0x14,0x22,0x41}, {0x14,0x14,0x14,0x14,0x14}, {0x41,0x22,0x14,0x08,0x00}, {0x02,0x01,0x51,0x09,0x06},
    {0x32,0x49,0x79,0x41,0x3E}, {0x7E,0x11,0x11,0x11,0x7E}, {0x7F,0x49,0x49,0x49,0x36}, {0x3E,0x41,0x41,0x41,0x22},
    {0x7F,0x41,0x41,0x22,0x1C}, {0x7F,0x49,0x49,0x49,0x41}, {0x7F,0x09,0x09,0x01,0x01}, {0x3E,0x41,0x41,0x51,0x32},
    {0x7F,0x08,0x08,0x08,0x7F}, {0x00,0x41,0x7F,0x41,0x00}, {0x20,0x40,0x41,0x3F,0x01}, {0x7F,0x08,0x14,0x22,0x41},
    {0x7F,0x40,0x40,0x40,0x40}, {0x7F,0x02,0x04,0x02,0x7F}, {0x7F,0x04,0x08,0x10,0x7F}, {0x3E,0x41,0x41,0x41,0x3E},
    {0x7F,0x09,0x09,0x09,0x06}, {0x3E,0x41,0x51,0x21,0x5E}, {0x7F,0x09,0x19,0x29,0x46}, {0x46,0x49,0x49,0x49,0x31},
    {0x01,0x01,0x7F,0x01,0x01}, {0x3F,0x40,0x40,0x40,0x3F}, {0x1F,0x20,0x40,0x20,0x1F}, {0x7F,0x20,0x18,0x20,0x7F},
    {0x63,0x14,0x08,0x14,0x63}, {0x03,0x04,0x78,0x04,0x03}, {0x61,0x51,0x49,0x45,0x43},
}};
// clang-format on

const std::array<std::uint8_t, 5>& glyph(char c) {
  // Lower case prints as upper case, and any character outside ' '..'Z' (59 glyphs) is drawn as
  // '?'.
  const int u = std::toupper(static_cast<unsigned char>(c));
  if (u < ' ' || u > 'Z') return FONT['?' - ' '];
  return FONT[static_cast<std::size_t>(u - ' ')];
}

}  // namespace

// ---- form names ----

std::string_view screen_tag(ScreenForm form) { return info(form).tag; }
std::string_view screen_form_name(ScreenForm form) {
  const std::string_view tag = info(form).tag;
  // Drops the trailing colon of the tag, so "ScreenD8:" becomes the --form name "ScreenD8".
  return tag.substr(0, tag.size() - 1);
}
bool is_delta(ScreenForm form) { return info(form).delta; }
bool has_invert_mask(ScreenForm form) { return info(form).invert; }

// ---- run-length ----

Bytes encode_rle(ByteView frame) {
  Bytes out;
  std::size_t pos = 0;
  const auto run_at = [&](std::size_t p) {
    std::size_t run = 1;
    while (p + run < frame.size() && run < 128 && frame[p + run] == frame[p]) ++run;
    return run;
  };
  while (pos < frame.size()) {
    const std::size_t run = run_at(pos);
    if (run >= 2) {
      // The run header 0x80|(run-1) is followed by the repeated byte. Three bytes AA AA AA encode
      // as 0x82 AA.
      out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      out.push_back(frame[pos]);
      pos += run;
      continue;
    }
    // A literal runs until the next repeat of 3 or more would pay off, at most 128 bytes.
    const std::size_t start = pos;
    while (pos < frame.size() && pos - start < 128 && (pos == start || run_at(pos) < 3)) ++pos;
    // The literal header is count-1 without the 0x80 bit, followed by the bytes. 01 02 02 03 stays
    // one literal, 0x03 01 02 02 03, because a repeat of only 2 does not end the literal.
    out.push_back(static_cast<std::uint8_t>(pos - start - 1));
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(start),
               frame.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  return out;
}

// ---- page and quarter deltas ----

std::optional<Bytes> encode_page_delta(ByteView prev, ByteView next, int w, int h) {
  // Bytes are taken as 8-row pages of w bytes each, and both frames must cover every page.
  if (w <= 0 || h <= 0) return std::nullopt;
  const std::size_t page_bytes = static_cast<std::size_t>(w);
  const std::size_t pages = (static_cast<std::size_t>(h) + 7) / 8;
  if (prev.size() < pages * page_bytes || next.size() < pages * page_bytes) return std::nullopt;
  // The first byte is a page mask; each changed page sets its bit and appends its w bytes in page
  // order.
  Bytes out{0};
  for (std::size_t p = 0; p < pages; ++p) {
    const ByteView a = prev.subspan(p * page_bytes, page_bytes);
    const ByteView b = next.subspan(p * page_bytes, page_bytes);
    if (std::equal(a.begin(), a.end(), b.begin())) continue;
    // Only 8 pages fit in the one mask byte, so a change in page 8 or later makes the form
    // unusable for this frame, which the caller sees as nullopt.
    if (p >= 8) return std::nullopt;
    out[0] = static_cast<std::uint8_t>(out[0] | (1u << p));
    append(out, b);
  }
  return out;
}

Bytes encode_quarter_delta(ByteView prev, ByteView next) {
  // 32 quarters of 32 bytes, covering frame bytes 0..1023; each changed quarter appends all 32 of
  // its bytes.
  return encode_masked(
      32, false, prev, next,
      [](std::size_t q) {
        std::vector<ByteBits> bytes;
        for (std::size_t b = 0; b < 32; ++b) bytes.emplace_back(q * 32 + b, 0xFF);
        return bytes;
      },
      [&](std::size_t q) {
        Bytes data;
        for (std::size_t b = 0; b < 32; ++b) data.push_back(at(next, q * 32 + b));
        return data;
      });
}

// ---- square tiles ----

Bytes encode_square_delta(ByteView prev, ByteView next, int tile, bool with_invert) {
  const std::size_t size = tile == 16 ? 16 : 8;
  // 8-pixel tiles give 16 columns by 8 rows, which is 128 tiles; 16-pixel tiles give 8 by 4, which
  // is 32 tiles.
  const std::size_t cols = 128 / size;         // tiles per tile row
  const std::size_t tiles = cols * (64 / size);  // 128 or 32
  const auto bytes_of = [=](std::size_t t) {
    // A tile's bytes are its size columns in each of its size/8 pages. For 8-pixel tile 17, that
    // is page 1, column 1, so bytes 136..143.
    const std::size_t top_page = (t / cols) * (size / 8);
    std::vector<ByteBits> bytes;
    for (std::size_t page = top_page; page < top_page + size / 8; ++page) {
      for (std::size_t c = 0; c < size; ++c) bytes.emplace_back(page * 128 + (t % cols) * size + c, 0xFF);
    }
    return bytes;
  };
  return encode_masked(tiles, with_invert, prev, next, bytes_of,
                       [&](std::size_t t) { return column_bytes(next, bytes_of(t)); });
}

// ---- four-row tiles ----

Bytes encode_four_row_delta(ByteView prev, ByteView next, int tw, bool with_invert) {
  // Any width other than 4 or 8 is treated as 16.
  const std::size_t width = (tw == 4 || tw == 8) ? static_cast<std::size_t>(tw) : 16;
  const std::size_t cols = 128 / width;
  const auto bytes_of = [=](std::size_t t) {
    const std::size_t half_row = t / cols;
    // Each 8-row page splits into two half-rows: even items compare the low nibble (rows 0-3) and
    // odd items the high nibble (rows 4-7), giving 16 half-rows of 128/width tiles.
    const std::uint8_t bits = half_row % 2 == 0 ? 0x0F : 0xF0;
    std::vector<ByteBits> bytes;
    for (std::size_t c = 0; c < width; ++c) bytes.emplace_back((half_row / 2) * 128 + (t % cols) * width + c, bits);
    return bytes;
  };
  return encode_masked(16 * cols, with_invert, prev, next, bytes_of,
                       [&](std::size_t t) { return column_bytes(next, bytes_of(t)); });
}

// ---- pixel rows ----

Bytes encode_row_delta(ByteView prev, ByteView next, bool with_invert) {
  const auto bytes_of = [](std::size_t y) {
    std::vector<ByteBits> bytes;
    // Pixel row y lives in bit y%8 of the 128 bytes of page y/8. Row 10, for example, is bit 2 of
    // bytes 128..255.
    for (std::size_t x = 0; x < 128; ++x) bytes.emplace_back((y / 8) * 128 + x, static_cast<std::uint8_t>(1u << (y % 8)));
    return bytes;
  };
  const auto row_data = [&](std::size_t y) {
    Bytes data(16, 0);
    for (std::size_t x = 0; x < 128; ++x) {
      // Repacks the row horizontally: pixel x goes to bit x%8 of data byte x/8, so a changed row
      // costs 16 bytes.
      if ((at(next, (y / 8) * 128 + x) >> (y % 8)) & 1) data[x / 8] = static_cast<std::uint8_t>(data[x / 8] | (1u << (x % 8)));
    }
    return data;
  };
  return encode_masked(64, with_invert, prev, next, bytes_of, row_data);
}

// ---- forms and payloads ----

std::optional<Bytes> encode_screen_data(ScreenForm form, ByteView prev, ByteView next, int w, int h) {
  switch (form) {
    // Pixels is the new frame unchanged, and Rle ignores prev; both can stand alone as a first
    // frame.
    case ScreenForm::Pixels: return Bytes(next.begin(), next.end());
    case ScreenForm::Rle: return encode_rle(next);
    case ScreenForm::PageDelta: return encode_page_delta(prev, next, w, h);
    case ScreenForm::QuarterDelta: return encode_quarter_delta(prev, next);
    case ScreenForm::D8: return encode_square_delta(prev, next, 8, false);
    case ScreenForm::D8I: return encode_square_delta(prev, next, 8, true);
    case ScreenForm::D16: return encode_square_delta(prev, next, 16, false);
    case ScreenForm::D16I: return encode_square_delta(prev, next, 16, true);
    case ScreenForm::D4: return encode_four_row_delta(prev, next, 4, false);
    case ScreenForm::D4I: return encode_four_row_delta(prev, next, 4, true);
    case ScreenForm::D8x4: return encode_four_row_delta(prev, next, 8, false);
    case ScreenForm::D8x4I: return encode_four_row_delta(prev, next, 8, true);
    case ScreenForm::D16x4: return encode_four_row_delta(prev, next, 16, false);
    case ScreenForm::D16x4I: return encode_four_row_delta(prev, next, 16, true);
    case ScreenForm::Row: return encode_row_delta(prev, next, false);
    case ScreenForm::RowI: return encode_row_delta(prev, next, true);
  }
  // Reached only for a value outside the enumerators listed above.
  return std::nullopt;
}

Bytes tagged_payload(std::string_view tag, ByteView data) {
  Bytes out(tag.begin(), tag.end());
  append(out, data);
  return out;
}

// The payload is the form's tag followed by the encoded data; it is nullopt only when encoding
// fails.
std::optional<Bytes> screen_payload(ScreenForm form, ByteView prev, ByteView next, int w, int h) {
  std::optional<Bytes> data = encode_screen_data(form, prev, next, w, h);
  if (!data) return std::nullopt;
  return tagged_payload(screen_tag(form), *data);
}

// ---- drawing ----

Bytes blank_frame() { return Bytes(FRAME_BYTES, 0); }

void set_pixel(Bytes& frame, int x, int y, bool lit) {
  if (x < 0 || x >= FRAME_W || y < 0 || y >= FRAME_H) return;
  // Page-major layout: each byte holds 8 vertical pixels of one column, with bit 0 at the top.
  // Out-of-frame coordinates are silently clipped.
  const std::size_t i = static_cast<std::size_t>(y / 8) * FRAME_W + static_cast<std::size_t>(x);
  if (i >= frame.size()) return;
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (y % 8));
  frame[i] = lit ? static_cast<std::uint8_t>(frame[i] | bit) : static_cast<std::uint8_t>(frame[i] & ~bit);
}

void fill_rect(Bytes& frame, int x, int y, int w, int h, bool lit) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) set_pixel(frame, xx, yy, lit);
  }
}

// Advances 6 pixels per character, 5 glyph columns plus a gap. Drawing with lit false clears
// pixels, which gives dark text on a lit bar.
void draw_text(Bytes& frame, int x, int y, std::string_view text, bool lit) {
  for (char c : text) {
    const auto& g = glyph(c);
    for (int col = 0; col < 5; ++col) {
      for (int row = 0; row < 7; ++row) {
        if ((g[static_cast<std::size_t>(col)] >> row) & 1) set_pixel(frame, x + col, y + row, lit);
      }
    }
    x += 6;
  }
}

const std::vector<std::string>& menu_entries() {
  static const std::vector<std::string> entries{"Controller",  "Button combo", "Virtual pak", "N64 pak",
                                                "Screen",      "Firmware",     "About",       "Exit"};
  return entries;
}

Bytes menu_frame(int cursor) {
  constexpr int VISIBLE = 4;
  constexpr int ROW_H = 12;
  constexpr int LIST_TOP = 16;
  const auto& entries = menu_entries();
  const int count = static_cast<int>(entries.size());
  // Wraps negative cursors too: -1 becomes 7.
  cursor = ((cursor % count) + count) % count;
  // The list scrolls only once the cursor passes the fourth row, keeping it on the bottom visible
  // row. Cursor 5 shows entries 2..5 and cursor 7 shows 4..7.
  const int first = std::clamp(cursor - (VISIBLE - 1), 0, count - VISIBLE);

  Bytes frame = blank_frame();
  draw_text(frame, 2, 3, "TAVREL MENU");
  fill_rect(frame, 0, 12, FRAME_W, 1, true);
  for (int row = 0; row < VISIBLE; ++row) {
    const int entry = first + row;
    const int top = LIST_TOP + row * ROW_H;
    const bool selected = entry == cursor;
    // The bar stops at x 122, which leaves x 124..126 for the scroll bar.
    if (selected) fill_rect(frame, 0, top, 122, ROW_H, true);
    draw_text(frame, 4, top + 3, entries[static_cast<std::size_t>(entry)], !selected);
  }
  // Scroll bar: a track with a thumb that follows the cursor.
  fill_rect(frame, 125, LIST_TOP, 1, VISIBLE * ROW_H, true);
  // With 8 entries the thumb is 48/8 = 6 pixels tall. At cursor 7 it spans y 58..63, the bottom of
  // the 48-pixel track.
  const int thumb_h = VISIBLE * ROW_H / count;
  fill_rect(frame, 124, LIST_TOP + cursor * thumb_h, 3, thumb_h, true);
  return frame;
}

std::vector<Bytes> menu_cursor_frames(int count) {
  std::vector<Bytes> frames;
  // Frame i has cursor i modulo the entry count, so counts above 8 repeat the cycle.
  for (int i = 0; i < count; ++i) frames.push_back(menu_frame(i));
  return frames;
}

}  // namespace tavrel::sim
