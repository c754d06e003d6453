// Stream payload dispatch: what each tag does to the shared state, the parse texts and
// the debug fields, driven by payloads from the simulated adapter's encoders.

#include "logic/stream_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/packet_buffer.h"
#include "link/serial_thread.h"
#include "logic/screen_test_util.h"
#include "simadapter/screen_encode.h"
#include "simadapter/sim_adapter.h"

namespace tavrel {
namespace {

using namespace screen_test;
using sim::ScreenForm;

// Each feed wraps its bytes in a stream packet and passes it to process_getdata_response with the
// fake clock, collecting any debug lines. The accessors read the shared state under its lock.
class StreamPayload : public ::testing::Test {
 protected:
  SharedState shared;
  // The fake clock starts at 5 s, expressed in nanoseconds.
  FakeClock clock{5'000'000'000};
  std::vector<std::string> debug_lines;

  void feed(const Bytes& payload) {
    protocol::Packet pkt;
    pkt.pkt_type = protocol::PKT_STREAM;
    pkt.payload = payload;
    process_getdata_response(shared, pkt, clock, [this](const std::string& line) { debug_lines.push_back(line); });
    // The clock advances only after the packet is handled. A clock.now_ns() read just before feed
    // is therefore the time that feed saw, which the timestamp checks rely on.
    clock.advance_ns(1000);
  }
  void feed(std::string_view tag, const Bytes& data) { feed(sim::tagged_payload(tag, data)); }

  std::string parse() { return shared.with_lock([](SharedState& s) { return s.dbg_last_getdata_parse; }); }
  std::string prefix() { return shared.with_lock([](SharedState& s) { return s.dbg_last_getdata_prefix; }); }
  std::int64_t length() { return shared.with_lock([](SharedState& s) { return s.dbg_last_getdata_len; }); }
  // These return the shared pointers themselves, so a test can keep a frame and compare it later.
  std::shared_ptr<const Bytes> frame() { return shared.with_lock([](SharedState& s) { return s.menu_pixels; }); }
  std::shared_ptr<const Bytes> shadow() { return shared.with_lock([](SharedState& s) { return s.px_shadow; }); }
  bool menu_open() { return shared.with_lock([](SharedState& s) { return s.menu_open; }); }
  void set_screen(int w, int h) {
    shared.with_lock([&](SharedState& s) {
      s.screen_w = w;
      s.screen_h = h;
    });
  }

  // The screen and its shadow hold `want`, as one frame the render thread can keep.
  void expect_screen(const Bytes& want) {
    // The menu frame and the delta shadow must hold equal contents and the menu must show as open.
    // The shadow is what the next delta is decoded against.
    const auto f = frame();
    const auto sh = shadow();
    ASSERT_TRUE(f && sh);
    EXPECT_EQ(*f, want);
    EXPECT_EQ(*sh, want);
    EXPECT_TRUE(menu_open());
  }
};

TEST_F(StreamPayload, DebugPrefixLengthAndUnknownTags) {
  struct Case {
    std::string name;
    Bytes payload;
    std::string prefix;
  };
  // Tag matching is case-sensitive. A byte above 0x7F appears in the prefix as U+FFFD, and a colon
  // in first place gives an empty prefix. Every case reports "unknown prefix" and records the
  // whole payload length.
  const std::vector<Case> cases = {
      {"empty", {}, "<no-colon>"},
      {"no colon", {0x01, 0xAB, 'x'}, "<no-colon>"},
      {"colon first", bytes_of(":ScreenPixels:"), ""},
      {"other letter case", cat({bytes_of("screenpixels:"), Bytes(1024, 0)}), "screenpixels"},
      {"byte above 0x7F", bytes_of("cG\xC3:x"), "cG\uFFFD"},
      {"tag without its colon", bytes_of("cGC"), "<no-colon>"},
      {"unknown tag", bytes_of("Hello:world:"), "Hello"},
  };
  for (const auto& c : cases) {
    feed(c.payload);
    EXPECT_EQ(prefix(), c.prefix) << c.name;
    EXPECT_EQ(length(), static_cast<std::int64_t>(c.payload.size())) << c.name;
    EXPECT_EQ(parse(), "unknown prefix") << c.name;
  }
  // Only the payloads without a colon leave a debug line: the whole payload in hex.
  EXPECT_EQ(debug_lines, (std::vector<std::string>{"[Logic] GetData response with no colon: ",
                                                   "[Logic] GetData response with no colon: 01ab78",
                                                   "[Logic] GetData response with no colon: 634743"}));
  // No unknown payload creates a frame or opens the menu.
  EXPECT_FALSE(frame());
  EXPECT_FALSE(menu_open());
}

TEST_F(StreamPayload, FullFramesFollowTheScreenGeometry) {
  const Bytes a = random_bytes(1024, 1);
  // A width and height of zero fall back to 128 by 64, which is 1024 bytes.
  set_screen(0, 0);  // not reported: 128 by 64
  feed("ScreenPixels:", a);
  EXPECT_EQ(parse(), "ScreenPixels OK (1024B)");
  EXPECT_EQ(prefix(), "ScreenPixels");
  // The recorded length includes the 13-character "ScreenPixels:" tag.
  EXPECT_EQ(length(), 13 + 1024);
  expect_screen(a);

  // A frame of the wrong length is refused and the last accepted frame stays.
  feed("ScreenPixels:", Bytes(a.begin(), a.end() - 1));
  EXPECT_EQ(parse(), "ScreenPixels BAD len=1023 expected=1024");
  expect_screen(a);

  // The expected size is w*h/8 = 128*60/8 = 960, so a 1024-byte frame is now refused.
  set_screen(128, 60);
  feed("ScreenPixels:", random_bytes(1024, 2));
  EXPECT_EQ(parse(), "ScreenPixels BAD len=1024 expected=960");
  expect_screen(a);
  const Bytes b = random_bytes(960, 3);
  feed("ScreenPixels:", b);
  EXPECT_EQ(parse(), "ScreenPixels OK (960B)");
  expect_screen(b);

  // Sizes the adapter cannot mean stand for 128 by 64, as does 0.
  for (auto [w, h] : {std::pair{2000, 64}, std::pair{128, -8}, std::pair{1025, 1025}}) {
    set_screen(w, h);
    feed("ScreenPixels:", a);
    EXPECT_EQ(parse(), "ScreenPixels OK (1024B)") << w << "x" << h;
  }
  // 1024 by 1024 is accepted: 1024*1024/8 = 131072 bytes.
  set_screen(1024, 1024);
  feed("ScreenPixels:", Bytes(131072, 0x55));
  EXPECT_EQ(parse(), "ScreenPixels OK (131072B)");
}

TEST_F(StreamPayload, RunLengthFramesNeedNoShadowAndStartTheDeltaChain) {
  // 7 repeats (896 bytes), a 20-byte literal and a 108-byte repeat: 37 data bytes.
  Bytes rle;
  // Seven 0xFF 0x00 pairs are 7 * 128 = 896 zeros. 0x13 is a 20-byte literal and 0x80 | 107
  // repeats 0x11 108 times, giving 896 + 20 + 108 = 1024 bytes from 14 + 21 + 2 = 37.
  for (int i = 0; i < 7; ++i) rle = cat({rle, {0xFF, 0x00}});
  const Bytes lit = random_bytes(20, 4);
  rle = cat({rle, {0x13}, lit, {0x80 | 107, 0x11}});
  ASSERT_EQ(rle.size(), 37u);
  feed("ScreenRLE:", rle);
  EXPECT_EQ(parse(), "ScreenRLE OK (37B\u21921024B)");
  const Bytes want = cat({Bytes(896, 0), lit, Bytes(108, 0x11)});
  expect_screen(want);

  // This decodes to only 6 bytes instead of 1024, so it is refused and the screen keeps the
  // previous frame.
  feed("ScreenRLE:", {0x83, 0x00, 0x01, 0xAA, 0xBB});
  EXPECT_EQ(parse(), "ScreenRLE decode error (5B)");
  expect_screen(want);

  // Byte 296 is page 2, column 40, which is 8-by-8 tile 2 * 16 + 5 = 37. Because the tile flips
  // entirely, the D8I payload is its two 16-byte masks alone.
  const Bytes next = xor_range(want, 296, 8, 0xFF);  // tile 37 flips: no tile data
  feed(*sim::screen_payload(ScreenForm::D8I, want, next));
  EXPECT_EQ(parse(), "ScreenD8I OK (32B)");
  expect_screen(next);
}

TEST_F(StreamPayload, DeltasWithoutAShadowAreRefusedWithTheirOwnText) {
  // The page, quarter and square forms add "(no full frame yet)" to their text; the four-row and
  // row forms do not.
  const std::vector<std::pair<ScreenForm, std::string>> texts = {
      {ScreenForm::PageDelta, "ScreenPD: no shadow (no full frame yet)"},
      {ScreenForm::QuarterDelta, "ScreenQD: no shadow (no full frame yet)"},
      {ScreenForm::D8, "ScreenD8: no shadow (no full frame yet)"},
      {ScreenForm::D8I, "ScreenD8I: no shadow (no full frame yet)"},
      {ScreenForm::D16, "ScreenD16: no shadow (no full frame yet)"},
      {ScreenForm::D16I, "ScreenD16I: no shadow (no full frame yet)"},
      {ScreenForm::D4, "ScreenD4: no shadow"},
      {ScreenForm::D4I, "ScreenD4I: no shadow"},
      {ScreenForm::D8x4, "ScreenD8x4: no shadow"},
      {ScreenForm::D8x4I, "ScreenD8x4I: no shadow"},
      {ScreenForm::D16x4, "ScreenD16x4: no shadow"},
      {ScreenForm::D16x4I, "ScreenD16x4I: no shadow"},
      {ScreenForm::Row, "ScreenRow: no shadow"},
      {ScreenForm::RowI, "ScreenRowI: no shadow"},
  };
  const Bytes a = random_bytes(1024, 5);
  const Bytes b = random_bytes(1024, 6);
  for (const auto& [form, text] : texts) {
    feed(*sim::screen_payload(form, a, b));
    EXPECT_EQ(parse(), text);
    // Without a shadow nothing is written, so the frame and the shadow both stay empty.
    EXPECT_FALSE(frame());
    EXPECT_FALSE(shadow());
  }
  // Also after "cNone:" and after a controller record had emptied the screen.
  for (const Bytes& empties : {bytes_of("cNone:"), bytes_of("cNES:\x01")}) {
    // A "cNone:" payload or a one-byte NES record clears the shadow, so a row delta sent
    // afterwards finds no shadow again.
    feed("ScreenPixels:", a);
    feed(empties);
    feed(*sim::screen_payload(ScreenForm::Row, a, b));
    EXPECT_EQ(parse(), "ScreenRow: no shadow");
    EXPECT_FALSE(frame());
  }
}

TEST_F(StreamPayload, EveryDeltaAppliesToTheLastAcceptedFrame) {
  const auto frames = sim::menu_cursor_frames(20);
  feed("ScreenPixels:", frames[0]);
  Bytes shown = frames[0];
  std::size_t step = 1;
  for (ScreenForm form : sim::ALL_SCREEN_FORMS) {
    const Bytes& next = frames[step++];
    const auto payload = sim::screen_payload(form, shown, next);
    feed(*payload);
    // n is the payload size without its tag. It is the size that the OK text reports, and for
    // run-length frames it is the compressed size before the arrow.
    const std::size_t n = payload->size() - sim::screen_tag(form).size();
    const std::string name(sim::screen_form_name(form));
    if (form == ScreenForm::Pixels) {
      EXPECT_EQ(parse(), "ScreenPixels OK (1024B)");
    } else if (form == ScreenForm::Rle) {
      EXPECT_EQ(parse(), "ScreenRLE OK (" + std::to_string(n) + "B\u21921024B)");
    } else {
      EXPECT_EQ(parse(), name + " OK (" + std::to_string(n) + "B)");
    }
    expect_screen(next);

    // A malformed delta in between changes nothing; the next one still fits.
    if (is_delta(form)) {
      // An empty delta cannot decode. It is refused and must leave both the frame and the shadow
      // as they were.
      feed(sim::tagged_payload(sim::screen_tag(form), Bytes{}));
      EXPECT_EQ(parse(), name + " decode error (0B)");
      expect_screen(next);
    }
    shown = next;
  }
}

TEST_F(StreamPayload, LongerTagsAreNeverTakenForShorterOnes) {
  const Bytes a = random_bytes(1024, 7);
  // XOR 0x0F changes the low nibble of page 4, columns 0 to 15, which is the even half-row 8 of
  // two 8-column tiles. D8x4 therefore sends a 32-byte mask plus 2 * 8 bytes, for 48 in all.
  const Bytes b = xor_range(a, 512, 16, 0x0F);
  feed("ScreenPixels:", a);
  // A "ScreenD8x4:" payload decoded as "ScreenD8:" would land elsewhere or fail.
  feed(*sim::screen_payload(ScreenForm::D8x4, a, b));
  EXPECT_EQ(parse(), "ScreenD8x4 OK (48B)");
  expect_screen(b);

  // "cSNES:" must be read as a two-byte snes record, not as any shorter controller tag.
  feed("cSNES:", {0x80, 0x01});
  EXPECT_EQ(parse(), "snes OK (2B)");
  EXPECT_EQ(shared.with_lock([](SharedState& s) { return s.ctrl_type; }), "snes");
}

TEST_F(StreamPayload, ControllerRecordsTakeOverFromTheScreen) {
  struct Case {
    std::string tag;
    std::string type;
    std::size_t bytes;
  };
  const std::vector<Case> cases = {
      {"cGC:", "gamecube", 8}, {"cWCC:", "classiccontroller", 8}, {"cN64:", "n64", 4}, {"cNES:", "nes", 1}, {"cSNES:", "snes", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    feed("ScreenPixels:", random_bytes(1024, 8));
    shared.with_lock([](SharedState& s) {
      s.legacy_ascii_live = true;
      s.last_valid_pkt_ns = 11;
      s.last_stream_pkt_ns = 12;
    });
    const std::int64_t now = clock.now_ns();
    Bytes data = random_bytes(c.bytes, 9);
    // 0xA0 is 1010 0000. The first four characters of the expanded packet are "1", NUL, "1", NUL:
    // one character per bit, most significant bit first, with NUL for a clear bit.
    data[0] = 0xA0;
    feed(c.tag, data);
    EXPECT_EQ(parse(), c.type + " OK (" + std::to_string(c.bytes) + "B)");
    shared.with_lock([&](SharedState& s) {
      EXPECT_EQ(s.ctrl_type, c.type);
      ASSERT_TRUE(s.ctrl_packet);
      // Each data byte expands to eight characters.
      EXPECT_EQ(s.ctrl_packet->size(), 8 * c.bytes);
      EXPECT_EQ(s.ctrl_packet->substr(0, 4), std::string("1\0" "1\0", 4));
      EXPECT_EQ(s.ctrl_timestamp, now);
      // A controller record empties the screen, the shadow and the legacy flag but leaves both
      // packet times alone.
      EXPECT_FALSE(s.menu_pixels);
      EXPECT_FALSE(s.px_shadow);
      EXPECT_FALSE(s.menu_open);
      EXPECT_FALSE(s.legacy_ascii_live);
      EXPECT_EQ(s.last_valid_pkt_ns, 11);
      EXPECT_EQ(s.last_stream_pkt_ns, 12);
    });

    // One byte too many or too few: refused, every other field as it was.
    for (std::size_t n : {c.bytes + 1, c.bytes - 1}) {
      feed(c.tag, Bytes(n, 0));
      EXPECT_EQ(parse(), c.type + " BAD len=" + std::to_string(n) + " expected=" + std::to_string(c.bytes));
      shared.with_lock([&](SharedState& s) {
        EXPECT_EQ(s.ctrl_timestamp, now);
        ASSERT_TRUE(s.ctrl_packet);
        EXPECT_EQ(s.ctrl_packet->substr(0, 4), std::string("1\0" "1\0", 4));
      });
    }
  }
}

TEST_F(StreamPayload, ScreenFramesClearControllerDataButKeepItsTypeAndTime) {
  // Eight bytes make a valid GameCube record.
  feed("cGC:", Bytes(8, 0xFF));
  const std::int64_t stamp = shared.with_lock([](SharedState& s) { return s.ctrl_timestamp; });
  shared.with_lock([](SharedState& s) { s.legacy_ascii_live = true; });
  feed("ScreenPixels:", Bytes(1024, 0));
  shared.with_lock([&](SharedState& s) {
    // A screen frame drops the controller bits only. The type, the time and the legacy flag
    // remain.
    EXPECT_FALSE(s.ctrl_packet);
    EXPECT_EQ(s.ctrl_type, "gamecube");
    EXPECT_EQ(s.ctrl_timestamp, stamp);
    EXPECT_TRUE(s.legacy_ascii_live);
    EXPECT_TRUE(s.menu_open);
  });
}

TEST_F(StreamPayload, NoControllerEmptiesEverythingAndStampsTheTimes) {
  feed("cN64:", Bytes(4, 1));
  feed("ScreenPixels:", Bytes(1024, 1));
  shared.with_lock([](SharedState& s) { s.legacy_ascii_live = true; });
  const std::int64_t now = clock.now_ns();
  // Data after "cNone:" is ignored for the parse text, yet all nine bytes count toward the
  // recorded length.
  feed(bytes_of("cNone:abc"));
  EXPECT_EQ(parse(), "cNone OK");
  EXPECT_EQ(length(), 9);
  shared.with_lock([&](SharedState& s) {
    EXPECT_EQ(s.ctrl_type, "");
    EXPECT_FALSE(s.ctrl_packet);
    EXPECT_EQ(s.ctrl_timestamp, now);
    // cNone stamps the controller time and both packet times with the current time.
    EXPECT_EQ(s.last_valid_pkt_ns, now);
    EXPECT_EQ(s.last_stream_pkt_ns, now);
    EXPECT_FALSE(s.menu_pixels);
    EXPECT_FALSE(s.px_shadow);
    EXPECT_FALSE(s.menu_open);
    EXPECT_FALSE(s.legacy_ascii_live);
  });
}

TEST_F(StreamPayload, AFrameTheRenderThreadKeepsNeverChanges) {
  const auto frames = sim::menu_cursor_frames(3);
  feed("ScreenPixels:", frames[0]);
  const auto kept = frame();
  // The deltas build new buffers, so the pointer taken earlier still holds frames[0].
  feed(*sim::screen_payload(ScreenForm::RowI, frames[0], frames[1]));
  feed(*sim::screen_payload(ScreenForm::D16I, frames[1], frames[2]));
  expect_screen(frames[2]);
  EXPECT_EQ(*kept, frames[0]);
}

TEST_F(StreamPayload, PageDeltasUseTheReportedWidth) {
  set_screen(64, 32);
  const Bytes a = random_bytes(256, 10);
  // With 64 columns, bytes 130 to 132 lie in page 2. The page delta is therefore a 1-byte header
  // plus that page's 64 bytes, 65 in all.
  const Bytes b = xor_range(a, 130, 3, 0xFF);
  feed("ScreenPixels:", a);
  feed(*sim::screen_payload(ScreenForm::PageDelta, a, b, 64, 32));
  EXPECT_EQ(parse(), "ScreenPD OK (65B)");
  expect_screen(b);
  // A fixed-layout delta reaching past this smaller frame is refused, not written.
  feed(*sim::screen_payload(ScreenForm::D8, Bytes(1024, 0), Bytes(1024, 0xFF)));
  // Encoded against a 1024-byte frame, the D8 payload carries a 16-byte mask plus 128 * 8 bytes of
  // tiles, 1040 in all, which does not fit the 256-byte shadow.
  EXPECT_EQ(parse(), "ScreenD8 decode error (1040B)");
  expect_screen(b);
}

// The way the program meets the adapter: the simulated adapter streams its menu over a
// pseudo-terminal, split at random points, in every form in turn, with a controller
// record in between; the real serial thread and packet buffer deliver the packets.
TEST(StreamPayloadOverSerial, TheMirrorFollowsTheAdaptersScreenInEveryForm) {
  // The real serial thread reads the simulated adapter's port and fills the packet buffer that
  // deliver pops from.
  sim::SimAdapter sim;
  SharedState shared;
  PacketBuffer buf;
  Queue<Bytes> txq;
  SerialThread thread{shared, buf, txq};
  thread.set_port(sim.port_path());
  thread.start();
  sim.set_chunking(3, 7);
  FakeClock clock;

  const auto deliver = [&](const Bytes& payload) {
    sim.send_stream(payload);
    const auto pkt = buf.pop_next_stream(10.0);
    ASSERT_TRUE(pkt.has_value());
    process_getdata_response(shared, *pkt, clock);
  };
  // One more frame than two passes over the form list, so each form is used twice and each delta
  // goes from one frame to the next.
  const auto frames = sim::menu_cursor_frames(2 * static_cast<int>(sim::ALL_SCREEN_FORMS.size()) + 1);
  deliver(sim::tagged_payload("ScreenPixels:", frames[0]));
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const ScreenForm form = sim::ALL_SCREEN_FORMS[i % sim::ALL_SCREEN_FORMS.size()];
    deliver(*sim::screen_payload(form, frames[i - 1], frames[i]));
    // The frame and its parse text are read under one lock, so they belong to the same packet.
    const auto [shown, parse] = shared.with_lock([](SharedState& s) { return std::pair{s.menu_pixels, s.dbg_last_getdata_parse}; });
    ASSERT_TRUE(shown) << parse;
    ASSERT_EQ(*shown, frames[i]) << sim::screen_tag(form) << " " << parse;
  }
  // The last byte 0x80 sets only its top bit. That is character 7 * 8 = 56, and the final
  // character is NUL.
  deliver(sim::tagged_payload("cGC:", Bytes{0x0A, 0, 0, 0x0A, 0, 0, 0, 0x80}));
  shared.with_lock([](SharedState& s) {
    EXPECT_EQ(s.ctrl_type, "gamecube");
    EXPECT_FALSE(s.menu_pixels);
    ASSERT_TRUE(s.ctrl_packet);
    EXPECT_EQ(s.ctrl_packet->back(), '\0');
    EXPECT_EQ((*s.ctrl_packet)[56], '1');
  });
}

}  // namespace
}  // namespace tavrel
