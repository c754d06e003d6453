// Screen frame decoders.
//
// Map of this file:
//   1. The delta engine: every delta form is a numbering of items, each item a place in
//      the frame (one or two runs of column bytes and the bits of each byte it owns).
//      One loop reads the masks, checks every length and place, and patches a copy.
//   2. Run-length frames.
//   3. Page and quarter-page deltas.
//   4. Square tiles (8 by 8, 16 by 16).
//   5. Four-row tiles (4, 8 or 16 columns by half a page).
//   6. Pixel rows.

#include "logic/screen_decode.h"

#include <algorithm>
#include <array>

namespace tavrel {
namespace {

// The fixed-layout forms address the adapter's 128 by 64 screen: 8 pages of 128 bytes.
constexpr std::size_t FIXED_COLS = 128;
constexpr std::size_t FIXED_PAGES = 8;
constexpr std::size_t ROW_BYTES = FIXED_COLS / 8;  // one pixel row packed along the row

// ---------------------------------------------------------------------------------------
// 1. The delta engine

// Where one item lies in the frame.
struct ItemPlace {
  std::array<std::size_t, 2> off{};  // first frame byte of each run
  std::size_t runs = 1;              // 1 or 2
  std::size_t len = 0;               // bytes per run
  std::uint8_t bits = 0xFF;          // bits of each byte that belong to the item
};

// Describes one delta form; `place` maps an item number to its place in the frame.
struct DeltaForm {
  std::size_t items = 0;
  std::size_t mask_bytes = 0;
  std::size_t item_bytes = 0;  // data bytes of a changed, not inverted item
  bool with_invert = false;
  bool row_packed = false;  // item data runs along a pixel row instead of down columns
};

bool mask_bit(ByteView mask, std::size_t n) { return ((mask[n >> 3] >> (n & 7)) & 1) != 0; }

// A shorter shadow (a device that reports a smaller screen) must not be written past
// its end, so an item beyond it refuses the whole payload.
bool fits(const Bytes& out, const ItemPlace& p) {
  for (std::size_t r = 0; r < p.runs; ++r) {
    if (p.off[r] > out.size() || p.len > out.size() - p.off[r]) return false;
  }
  return true;
}

void flip(Bytes& out, const ItemPlace& p) {
  for (std::size_t r = 0; r < p.runs; ++r) {
    for (std::size_t b = 0; b < p.len; ++b) out[p.off[r] + b] ^= p.bits;
  }
}

// Column bytes in order, run after run; only the item's bits are taken from each.
void write_columns(Bytes& out, const ItemPlace& p, const std::uint8_t* src) {
  const std::uint8_t keep = static_cast<std::uint8_t>(~p.bits);
  for (std::size_t r = 0; r < p.runs; ++r) {
    for (std::size_t b = 0; b < p.len; ++b) {
      std::uint8_t& dst = out[p.off[r] + b];
      dst = static_cast<std::uint8_t>((dst & keep) | (*src++ & p.bits));
    }
  }
}

// A pixel row arrives packed along the row (column x in bit x & 7 of byte x / 8) and
// lands as one bit in each of the row's column bytes.
void write_row(Bytes& out, const ItemPlace& p, const std::uint8_t* src) {
  const std::uint8_t keep = static_cast<std::uint8_t>(~p.bits);
  std::uint8_t* dst = out.data() + p.off[0];
  for (std::size_t x = 0; x < p.len; ++x) {
    const std::uint8_t lit = static_cast<std::uint8_t>(-((src[x >> 3] >> (x & 7)) & 1));  // 0x00 or 0xFF
    dst[x] = static_cast<std::uint8_t>((dst[x] & keep) | (lit & p.bits));
  }
}

template <typename PlaceFn>
std::optional<Bytes> apply_delta(ByteView data, ByteView shadow, const DeltaForm& form, PlaceFn place) {
  const std::size_t header = form.with_invert ? 2 * form.mask_bytes : form.mask_bytes;
  if (data.size() < header) return std::nullopt;
  const ByteView changed = data.first(form.mask_bytes);
  const ByteView inverted = form.with_invert ? data.subspan(form.mask_bytes, form.mask_bytes) : ByteView{};

  Bytes out(shadow.begin(), shadow.end());
  std::size_t i = header;
  for (std::size_t item = 0; item < form.items; ++item) {
    if (!mask_bit(changed, item)) continue;
    const ItemPlace p = place(item);
    if (!fits(out, p)) return std::nullopt;
    if (form.with_invert && mask_bit(inverted, item)) {
      flip(out, p);
      continue;
    }
    if (data.size() - i < form.item_bytes) return std::nullopt;
    if (form.row_packed) {
      write_row(out, p, data.data() + i);
    } else {
      write_columns(out, p, data.data() + i);
    }
    i += form.item_bytes;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// 2. Run-length frames

std::optional<Bytes> _px_rle_decode(ByteView data, std::size_t expected) {
  Bytes out(expected, 0);
  std::size_t pos = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t hdr = data[i++];
    const std::size_t count = static_cast<std::size_t>(hdr & 0x7F) + 1;
    if (count > expected - pos) return std::nullopt;
    if ((hdr & 0x80) != 0) {
      if (i >= data.size()) return std::nullopt;
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(pos), count, data[i++]);
    } else {
      if (count > data.size() - i) return std::nullopt;
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i), count, out.begin() + static_cast<std::ptrdiff_t>(pos));
      i += count;
    }
    pos += count;
  }
  if (pos != expected) return std::nullopt;
  return out;
}

// ---------------------------------------------------------------------------------------
// 3. Page and quarter-page deltas

std::optional<Bytes> _px_page_delta_decode(ByteView data, ByteView shadow, int w, int h) {
  if (w <= 0 || h <= 0) return std::nullopt;
  const std::size_t page_bytes = static_cast<std::size_t>(w);
  const std::size_t n_pages = (static_cast<std::size_t>(h) + 7) / 8;
  // One mask byte: pages past the eighth can never change, bits of missing pages are ignored.
  const DeltaForm form{.items = std::min<std::size_t>(n_pages, 8), .mask_bytes = 1, .item_bytes = page_bytes};
  return apply_delta(data, shadow, form, [page_bytes](std::size_t page) {
    ItemPlace p;
    p.off[0] = page * page_bytes;
    p.len = page_bytes;
    return p;
  });
}

std::optional<Bytes> _px_quarter_delta_decode(ByteView data, ByteView shadow, int, int) {
  constexpr DeltaForm form{.items = 32, .mask_bytes = 4, .item_bytes = 32};
  return apply_delta(data, shadow, form, [](std::size_t q) {
    ItemPlace p;
    p.off[0] = q * 32;
    p.len = 32;
    return p;
  });
}

// ---------------------------------------------------------------------------------------
// 4. Square tiles

namespace {

std::optional<Bytes> decode_square8(ByteView data, ByteView shadow, bool with_invert) {
  const DeltaForm form{.items = 128, .mask_bytes = 16, .item_bytes = 8, .with_invert = with_invert};
  return apply_delta(data, shadow, form, [](std::size_t t) {
    ItemPlace p;
    p.off[0] = (t / 16) * FIXED_COLS + (t % 16) * 8;
    p.len = 8;
    return p;
  });
}

std::optional<Bytes> decode_square16(ByteView data, ByteView shadow, bool with_invert) {
  const DeltaForm form{.items = 32, .mask_bytes = 4, .item_bytes = 32, .with_invert = with_invert};
  return apply_delta(data, shadow, form, [](std::size_t t) {
    ItemPlace p;
    p.off[0] = 2 * (t / 8) * FIXED_COLS + (t % 8) * 16;
    p.off[1] = p.off[0] + FIXED_COLS;
    p.runs = 2;
    p.len = 16;
    return p;
  });
}

}  // namespace

std::optional<Bytes> _px_d8_decode(ByteView data, ByteView shadow, int, int) { return decode_square8(data, shadow, false); }
std::optional<Bytes> _px_d8i_decode(ByteView data, ByteView shadow, int, int) { return decode_square8(data, shadow, true); }
std::optional<Bytes> _px_d16_decode(ByteView data, ByteView shadow, int, int) { return decode_square16(data, shadow, false); }
std::optional<Bytes> _px_d16i_decode(ByteView data, ByteView shadow, int, int) { return decode_square16(data, shadow, true); }

// ---------------------------------------------------------------------------------------
// 5. Four-row tiles

std::optional<Bytes> _px_d4tall_decode_impl(ByteView data, ByteView shadow, int tw, bool with_invert) {
  if (tw != 4 && tw != 8 && tw != 16) return std::nullopt;
  const std::size_t width = static_cast<std::size_t>(tw);
  const std::size_t ncols = FIXED_COLS / width;
  const std::size_t ntiles = 2 * FIXED_PAGES * ncols;
  const DeltaForm form{.items = ntiles, .mask_bytes = ntiles / 8, .item_bytes = width, .with_invert = with_invert};
  return apply_delta(data, shadow, form, [width, ncols](std::size_t t) {
    const std::size_t hr = t / ncols;
    ItemPlace p;
    p.off[0] = (hr / 2) * FIXED_COLS + (t % ncols) * width;
    p.len = width;
    p.bits = (hr % 2 == 0) ? 0x0F : 0xF0;
    return p;
  });
}

std::optional<Bytes> _px_d4_decode(ByteView data, ByteView shadow, int, int) { return _px_d4tall_decode_impl(data, shadow, 4, false); }
std::optional<Bytes> _px_d4i_decode(ByteView data, ByteView shadow, int, int) { return _px_d4tall_decode_impl(data, shadow, 4, true); }
std::optional<Bytes> _px_d8x4_decode(ByteView data, ByteView shadow, int, int) { return _px_d4tall_decode_impl(data, shadow, 8, false); }
std::optional<Bytes> _px_d8x4i_decode(ByteView data, ByteView shadow, int, int) { return _px_d4tall_decode_impl(data, shadow, 8, true); }
std::optional<Bytes> _px_d16x4_decode(ByteView data, ByteView shadow, int, int) { return _px_d4tall_decode_impl(data, shadow, 16, false); }
std::optional<Bytes> _px_d16x4i_decode(ByteView data, ByteView shadow, int, int) { return _px_d4tall_decode_impl(data, shadow, 16, true); }

// ---------------------------------------------------------------------------------------
// 6. Pixel rows

namespace {

std::optional<Bytes> decode_rows(ByteView data, ByteView shadow, bool with_invert) {
  const DeltaForm form{.items = FIXED_PAGES * 8,
                       .mask_bytes = 8,
                       .item_bytes = ROW_BYTES,
                       .with_invert = with_invert,
                       .row_packed = true};
  return apply_delta(data, shadow, form, [](std::size_t y) {
    ItemPlace p;
    p.off[0] = (y / 8) * FIXED_COLS;
    p.len = FIXED_COLS;
    p.bits = static_cast<std::uint8_t>(1u << (y & 7));
    return p;
  });
}

}  // namespace

std::optional<Bytes> _px_row_decode(ByteView data, ByteView shadow, int, int) { return decode_rows(data, shadow, false); }
std::optional<Bytes> _px_rowi_decode(ByteView data, ByteView shadow, int, int) { return decode_rows(data, shadow, true); }

}  // namespace tavrel
