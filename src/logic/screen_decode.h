#pragma once
// Decoders of the adapter's compressed screen frames.
//
// A frame is the SSD1306 page layout: byte page * w + column, bit k the pixel row
// page * 8 + k, a set bit a lit pixel. The run-length form rebuilds a whole frame; the
// fourteen delta forms patch a copy of the shadow frame (the frame accepted last).
//
// Every decoder is a pure function: it never changes the shadow, reads nothing outside
// `data` and `shadow`, writes nothing outside its own copy, and answers every malformed
// input (short header, missing item data, an item that lies beyond the end of a shorter
// shadow) with std::nullopt. A payload applies whole or not at all; bytes left over after
// the last item that takes data are ignored.
//
// Delta payload layout: change mask, then (forms ending in "I") an invert mask of the
// same size, then the data of each changed, not inverted item in ascending item order.
// Item n is bit n & 7 of mask byte n >> 3. A changed and inverted item flips in place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "app/types.h"

namespace tavrel {

using ByteView = std::span<const std::uint8_t>;

// Signature shared by the fourteen delta decoders: (payload data behind the tag, shadow
// frame, screen width and height in pixels). Only the page delta uses w and h.
using ScreenDeltaDecoder = std::optional<Bytes> (*)(ByteView data, ByteView shadow, int w, int h);

// "ScreenRLE:": packets of a header byte and its bytes. Header bit 7 set: repeat the one
// value byte (hdr & 0x7F) + 1 times; clear: (hdr & 0x7F) + 1 literal bytes follow. The
// packets must produce exactly `expected` bytes and use the data up exactly.
std::optional<Bytes> _px_rle_decode(ByteView data, std::size_t expected);

// "ScreenPD:": one mask byte (bit p = page p), then w column bytes per changed page.
std::optional<Bytes> _px_page_delta_decode(ByteView data, ByteView shadow, int w, int h);
// "ScreenQD:": 32-bit little-endian mask of 32-byte quarter pages, then 32 bytes each.
std::optional<Bytes> _px_quarter_delta_decode(ByteView data, ByteView shadow, int w, int h);

// Square tiles: 8 by 8 (128 tiles, 8 bytes each) and 16 by 16 (32 tiles, 32 bytes each:
// the upper page's 16 columns, then the lower page's).
std::optional<Bytes> _px_d8_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d8i_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d16_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d16i_decode(ByteView data, ByteView shadow, int w, int h);

// Four-row tiles: half a page tall, tw (4, 8 or 16) columns wide; one column byte per
// tile column, of which only the tile's nibble is taken.
std::optional<Bytes> _px_d4tall_decode_impl(ByteView data, ByteView shadow, int tw, bool with_invert);
std::optional<Bytes> _px_d4_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d4i_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d8x4_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d8x4i_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d16x4_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_d16x4i_decode(ByteView data, ByteView shadow, int w, int h);

// Pixel rows: 64 rows of 16 bytes each, packed along the row, column x in bit x & 7 of
// row byte x / 8.
std::optional<Bytes> _px_row_decode(ByteView data, ByteView shadow, int w, int h);
std::optional<Bytes> _px_rowi_decode(ByteView data, ByteView shadow, int w, int h);

}  // namespace tavrel
