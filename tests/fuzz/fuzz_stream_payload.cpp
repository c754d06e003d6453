// Fuzzes the stream payload dispatch and the screen decoders with arbitrary payloads,
// screen sizes and shadow frames.
//
// Input: byte 0 picks the reported screen size, byte 1 the shadow frame held before the
// payload arrives, the rest is the payload. The payload goes through the dispatch twice
// (so deltas also meet the frame they produced) and straight through every decoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "logic/screen_decode.h"
#include "logic/stream_payload.h"

namespace {

using tavrel::Bytes;

constexpr std::array<std::pair<int, int>, 8> GEOMETRIES{{
    {128, 64}, {0, 0}, {128, 60}, {64, 32}, {1, 1}, {1024, 1024}, {2000, -3}, {7, 13}}};

// Byte 1 modulo 8 picks the shadow: 0 to 5 index this table, 6 leaves no shadow, and 7 gives one
// of exactly the geometry's frame size.
constexpr std::array<std::size_t, 6> SHADOW_LENGTHS{0, 1, 960, 1024, 1100, 256};

// Each decoder is also called directly below, so every one of them sees every payload, whichever
// one the dispatch picks.
constexpr std::array<tavrel::ScreenDeltaDecoder, 14> DECODERS{
    tavrel::_px_page_delta_decode, tavrel::_px_quarter_delta_decode, tavrel::_px_d8_decode,
    tavrel::_px_d8i_decode,        tavrel::_px_d16_decode,           tavrel::_px_d16i_decode,
    tavrel::_px_d4_decode,         tavrel::_px_d4i_decode,           tavrel::_px_d8x4_decode,
    tavrel::_px_d8x4i_decode,      tavrel::_px_d16x4_decode,         tavrel::_px_d16x4i_decode,
    tavrel::_px_row_decode,        tavrel::_px_rowi_decode};

// __builtin_trap stops the fuzzer in release builds too, where assert would vanish.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes are used for the size and shadow picks; the payload after them may be empty.
  if (size < 2) return 0;
  const auto [screen_w, screen_h] = GEOMETRIES[data[0] % GEOMETRIES.size()];
  const std::uint8_t shadow_pick = data[1];
  tavrel::protocol::Packet pkt;
  pkt.pkt_type = tavrel::protocol::PKT_STREAM;
  pkt.payload.assign(data + 2, data + size);

  tavrel::SharedState shared;
  shared.screen_w = screen_w;
  shared.screen_h = screen_h;
  const tavrel::ScreenGeometry g = tavrel::screen_geometry(screen_w, screen_h);
  std::shared_ptr<const Bytes> shadow;
  // Example: byte 1 = 0x0F gives 15 % 8 = 7, a full frame filled with 0x0F; 0x0E gives 6, past the
  // table, so no shadow.
  if (shadow_pick % 8 == 7) {
    shadow = std::make_shared<const Bytes>(g.frame_bytes, static_cast<std::uint8_t>(shadow_pick));
  } else if (shadow_pick % 8 < SHADOW_LENGTHS.size()) {
    shadow = std::make_shared<const Bytes>(SHADOW_LENGTHS[shadow_pick % 8], static_cast<std::uint8_t>(shadow_pick));
  }
  shared.px_shadow = shadow;
  // Both fields start out as the same frame, and the checks below require the dispatch to keep
  // them equal in content.
  shared.menu_pixels = shadow;

  tavrel::FakeClock clock;
  for (int pass = 0; pass < 2; ++pass) {
    // The text callback is ignored; only the shared state's debug fields are checked.
    tavrel::process_getdata_response(shared, pkt, clock, [](const std::string&) {});
    check(shared.dbg_last_getdata_len == static_cast<std::int64_t>(pkt.payload.size()));
    check(shared.dbg_last_getdata_parse != "unparsed");
    check(static_cast<bool>(shared.menu_pixels) == static_cast<bool>(shared.px_shadow));
    if (shared.menu_pixels) check(*shared.menu_pixels == *shared.px_shadow);
    // A full-frame result must have the reported geometry's frame size, even when the shadow held
    // before had another length.
    if (shared.dbg_last_getdata_parse.rfind("ScreenPixels OK", 0) == 0 ||
        shared.dbg_last_getdata_parse.rfind("ScreenRLE OK", 0) == 0) {
      check(shared.menu_pixels->size() == g.frame_bytes);
    }
  }

  const tavrel::ByteView body(pkt.payload);
  // Without a shadow the decoders get 1024 bytes of 0xA5, and any result must keep the length of
  // the frame it was given.
  const Bytes any_shadow = shadow ? *shadow : Bytes(1024, 0xA5);
  for (tavrel::ScreenDeltaDecoder decode : DECODERS) {
    const auto out = decode(body, any_shadow, g.w, g.h);
    if (out) check(out->size() == any_shadow.size());
  }
  // RLE decoding takes only the target size, and a result must be exactly that long.
  const auto rle = tavrel::_px_rle_decode(body, g.frame_bytes);
  if (rle) check(rle->size() == g.frame_bytes);
  return 0;
}
