// Stream payload dispatch. Map: the tag table; the debug prefix; the handlers of full
// frames, run-length frames, deltas, "cNone:" and controller records; the entry point.
//
// Locking: one short block for the debug fields, one for the geometry (and shadow) of a
// screen record, one for each outcome. Decoding and bit expansion run without the lock,
// so the render thread's snapshot never waits for a decoder, and each outcome lands
// whole, so a reader never sees a new frame beside stale controller data.

#include "logic/stream_payload.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "logic/screen_decode.h"

namespace tavrel {
namespace {

enum class Handling { FullFrame, RunLength, Delta, NoController, Controller };

struct TagRow {
  std::string_view tag;           // colon included
  Handling handling;
  ScreenDeltaDecoder decoder;     // deltas only
  std::string_view detail;        // no-shadow text of a delta, type word of a controller
};

// Tested in this order; every tag ends in a colon, so none matches another's payload.
// clang-format off
constexpr std::array<TagRow, 22> TAGS{{
    {"ScreenPixels:",  Handling::FullFrame,    nullptr,                   ""},
    {"ScreenRLE:",     Handling::RunLength,    nullptr,                   ""},
    {"ScreenPD:",      Handling::Delta,        _px_page_delta_decode,     "ScreenPD: no shadow (no full frame yet)"},
    {"ScreenQD:",      Handling::Delta,        _px_quarter_delta_decode,  "ScreenQD: no shadow (no full frame yet)"},
    {"ScreenD8:",      Handling::Delta,        _px_d8_decode,             "ScreenD8: no shadow (no full frame yet)"},
    {"ScreenD8I:",     Handling::Delta,        _px_d8i_decode,            "ScreenD8I: no shadow (no full frame yet)"},
    {"ScreenD16:",     Handling::Delta,        _px_d16_decode,            "ScreenD16: no shadow (no full frame yet)"},
    {"ScreenD16I:",    Handling::Delta,        _px_d16i_decode,           "ScreenD16I: no shadow (no full frame yet)"},
    {"ScreenD4:",      Handling::Delta,        _px_d4_decode,             "ScreenD4: no shadow"},
    {"ScreenD4I:",     Handling::Delta,        _px_d4i_decode,            "ScreenD4I: no shadow"},
    {"ScreenD8x4:",    Handling::Delta,        _px_d8x4_decode,           "ScreenD8x4: no shadow"},
    {"ScreenD8x4I:",   Handling::Delta,        _px_d8x4i_decode,          "ScreenD8x4I: no shadow"},
    {"ScreenD16x4:",   Handling::Delta,        _px_d16x4_decode,          "ScreenD16x4: no shadow"},
    {"ScreenD16x4I:",  Handling::Delta,        _px_d16x4i_decode,         "ScreenD16x4I: no shadow"},
    {"ScreenRow:",     Handling::Delta,        _px_row_decode,            "ScreenRow: no shadow"},
    {"ScreenRowI:",    Handling::Delta,        _px_rowi_decode,           "ScreenRowI: no shadow"},
    {"cNone:",         Handling::NoController, nullptr,                   ""},
    {"cGC:",           Handling::Controller,   nullptr,                   "gamecube"},
    {"cWCC:",          Handling::Controller,   nullptr,                   "classiccontroller"},
    {"cN64:",          Handling::Controller,   nullptr,                   "n64"},
    {"cNES:",          Handling::Controller,   nullptr,                   "nes"},
    {"cSNES:",         Handling::Controller,   nullptr,                   "snes"},
}};
// clang-format on

constexpr int MAX_SCREEN_SIDE = 1024;  // larger sizes from the adapter are not believed
constexpr std::string_view ARROW = "\u2192";
constexpr std::string_view REPLACEMENT_CHAR = "\uFFFD";

const TagRow* match_tag(ByteView payload) {
  for (const TagRow& row : TAGS) {
    if (payload.size() >= row.tag.size() && std::equal(row.tag.begin(), row.tag.end(), payload.begin())) return &row;
  }
  return nullptr;
}

// The tag name as ASCII, each byte above 0x7F shown as U+FFFD.
std::string ascii_with_replacement(ByteView name) {
  std::string out;
  for (std::uint8_t b : name) {
    if (b > 0x7F) {
      out += REPLACEMENT_CHAR;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string lower_hex(ByteView bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 0x0F];
  }
  return out;
}

std::string name_of(const TagRow& row) { return std::string(row.tag.substr(0, row.tag.size() - 1)); }

void set_parse(SharedState& shared, std::string text) {
  shared.with_lock([&](SharedState& s) { s.dbg_last_getdata_parse = std::move(text); });
}

// One accepted frame is both the frame on show and the next delta's base. It is never
// written after this, so sharing it is as good as the copy a mutable shadow would need.
void publish_frame(SharedState& shared, std::shared_ptr<const Bytes> frame, std::string parse) {
  shared.with_lock([&](SharedState& s) {
    s.menu_pixels = frame;
    s.px_shadow = std::move(frame);
    s.menu_open = true;
    s.ctrl_packet.reset();
    s.dbg_last_getdata_parse = std::move(parse);
  });
}

ScreenGeometry read_geometry(SharedState& shared) {
  return shared.with_lock([](SharedState& s) { return screen_geometry(s.screen_w, s.screen_h); });
}

void handle_full_frame(SharedState& shared, ByteView data) {
  const ScreenGeometry g = read_geometry(shared);
  if (data.size() != g.frame_bytes) {
    set_parse(shared, "ScreenPixels BAD len=" + std::to_string(data.size()) +
                          " expected=" + std::to_string(g.frame_bytes));
    return;
  }
  publish_frame(shared, std::make_shared<const Bytes>(data.begin(), data.end()),
                "ScreenPixels OK (" + std::to_string(data.size()) + "B)");
}

void handle_run_length(SharedState& shared, ByteView data) {
  const ScreenGeometry g = read_geometry(shared);
  std::optional<Bytes> frame = _px_rle_decode(data, g.frame_bytes);
  if (!frame) {
    set_parse(shared, "ScreenRLE decode error (" + std::to_string(data.size()) + "B)");
    return;
  }
  publish_frame(shared, std::make_shared<const Bytes>(std::move(*frame)),
                "ScreenRLE OK (" + std::to_string(data.size()) + "B" + std::string(ARROW) +
                    std::to_string(g.frame_bytes) + "B)");
}

void handle_delta(SharedState& shared, const TagRow& row, ByteView data) {
  // The shadow is taken by reference: only this thread replaces it, and nobody writes it.
  auto [g, shadow] = shared.with_lock([](SharedState& s) {
    return std::make_pair(screen_geometry(s.screen_w, s.screen_h), s.px_shadow);
  });
  if (!shadow) {
    set_parse(shared, std::string(row.detail));
    return;
  }
  std::optional<Bytes> frame = row.decoder(data, *shadow, g.w, g.h);
  const std::string size_text = " (" + std::to_string(data.size()) + "B)";
  if (!frame) {
    set_parse(shared, name_of(row) + " decode error" + size_text);
    return;
  }
  publish_frame(shared, std::make_shared<const Bytes>(std::move(*frame)), name_of(row) + " OK" + size_text);
}

void handle_no_controller(SharedState& shared, Clock& clock) {
  shared.with_lock([&](SharedState& s) {
    s.ctrl_type.clear();
    s.ctrl_packet.reset();
    s.ctrl_timestamp = clock.now_ns();
    s.menu_pixels.reset();
    s.px_shadow.reset();
    s.menu_open = false;
    s.legacy_ascii_live = false;
    s.last_valid_pkt_ns = clock.now_ns();
    s.last_stream_pkt_ns = clock.now_ns();
    s.dbg_last_getdata_parse = "cNone OK";
  });
}

void handle_controller(SharedState& shared, const TagRow& row, ByteView data, Clock& clock) {
  const std::string type(row.detail);
  const std::size_t expected = static_cast<std::size_t>(protocol::expected_ctrl_bytes(type));
  if (data.size() != expected) {
    set_parse(shared, type + " BAD len=" + std::to_string(data.size()) + " expected=" + std::to_string(expected));
    return;
  }
  auto bits = std::make_shared<const CtrlBits>(protocol::binary_ctrl_to_list(data));
  std::string parse = type + " OK (" + std::to_string(data.size()) + "B)";
  shared.with_lock([&](SharedState& s) {
    s.ctrl_type = type;
    s.ctrl_packet = std::move(bits);
    s.ctrl_timestamp = clock.now_ns();
    s.menu_pixels.reset();
    s.px_shadow.reset();
    s.menu_open = false;
    s.legacy_ascii_live = false;
    s.dbg_last_getdata_parse = std::move(parse);
  });
}

}  // namespace

ScreenGeometry screen_geometry(int screen_w, int screen_h) {
  ScreenGeometry g;
  g.w = (screen_w >= 1 && screen_w <= MAX_SCREEN_SIDE) ? screen_w : 128;
  g.h = (screen_h >= 1 && screen_h <= MAX_SCREEN_SIDE) ? screen_h : 64;
  g.frame_bytes = (static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h) + 7) / 8;
  return g;
}

void process_getdata_response(SharedState& shared, const protocol::Packet& pkt, Clock& clock, const DebugSink& dbg) {
  const ByteView payload(pkt.payload);
  const auto colon = std::find(payload.begin(), payload.end(), std::uint8_t{':'});

  std::string prefix;
  try {
    if (colon == payload.end()) {
      prefix = "<no-colon>";
      if (dbg) dbg("[Logic] GetData response with no colon: " + lower_hex(payload));
    } else {
      prefix = ascii_with_replacement(payload.first(static_cast<std::size_t>(colon - payload.begin())));
    }
  } catch (...) {
    prefix = "<decode err>";
  }
  shared.with_lock([&](SharedState& s) {
    s.dbg_last_getdata_prefix = std::move(prefix);
    s.dbg_last_getdata_len = static_cast<std::int64_t>(payload.size());
    s.dbg_last_getdata_parse = "unparsed";
  });

  // A failure other than bad input (out of memory) leaves "unparsed" and no outcome; the
  // stream loop goes on with the next packet.
  try {
    const TagRow* row = match_tag(payload);
    if (row == nullptr) {
      set_parse(shared, "unknown prefix");
      return;
    }
    const ByteView data = payload.subspan(row->tag.size());
    switch (row->handling) {
      case Handling::FullFrame: handle_full_frame(shared, data); break;
      case Handling::RunLength: handle_run_length(shared, data); break;
      case Handling::Delta: handle_delta(shared, *row, data); break;
      case Handling::NoController: handle_no_controller(shared, clock); break;
      case Handling::Controller: handle_controller(shared, *row, data, clock); break;
    }
  } catch (...) {
  }
}

}  // namespace tavrel
