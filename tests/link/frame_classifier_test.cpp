// Classification of single frames: which SharedState fields each outcome writes.

#include "link/frame_classifier.h"

#include <gtest/gtest.h>

#include "link/link_test_util.h"
#include "link/protocol.h"
#include "link/serial_thread.h"
#include "simadapter/sim_adapter.h"

namespace tavrel {
namespace {

using protocol::PKT_CMD;
using protocol::PKT_RESP;
using protocol::PKT_STREAM;
using test::hex;
using test::repeat;

// The bytes before the delimiter of a V2 frame.
Bytes v2_body(std::uint8_t type, std::uint16_t seq, const Bytes& payload) {
  // encode_for_tx ends the frame with its delimiter byte; dropping it gives the frame in the form
  // classify_frame takes.
  Bytes f = protocol::encode_for_tx(protocol::build_raw_packet(type, seq, payload));
  f.pop_back();
  return f;
}

// A type-1 legacy Wii envelope. The tests below use it as an accepted envelope, and with its type
// byte set to 3 as a refused one.
Bytes wii_type1() { return sim::SimAdapter::legacy_wii_envelope(1, hex("A8 94 E9 E3 F7 EE"), false); }

// Each test gets a fresh SharedState and PacketBuffer, so every counter the tests compare starts
// at zero.
class ClassifyTest : public ::testing::Test {
 protected:
  FrameKind classify(const Bytes& frame) { return classify_frame(frame, shared, buf); }
  void set_modes(bool normal, bool cmds) {
    shared.normal_mode = normal;
    shared.device_supports_cmds = cmds;
  }
  // _debug is a global that DebugLines switches on; resetting it here keeps it from printing in
  // later tests.
  void TearDown() override { serial_thread::_debug = false; }

  SharedState shared;
  PacketBuffer buf;
};

TEST_F(ClassifyTest, LegacyControllerFrameFillsTheControllerFields) {
  // Covers every mode pair except normal mode with command support, which the next test handles.
  // Each pass uses its own SharedState, so dbg_legacy_ctrl is expected to be 1 every time.
  for (auto [normal, cmds] : {std::pair{false, false}, {true, false}, {false, true}}) {
    SharedState fresh;
    fresh.legacy_ascii_live = true;
    fresh.normal_mode = normal;
    fresh.device_supports_cmds = cmds;
    // Eight 0x31 bytes ('1') are taken as an NES frame with every bit '1'.
    ASSERT_EQ(classify_frame(repeat(0x31, 8), fresh, buf), FrameKind::legacy_ctrl);
    EXPECT_EQ(fresh.ctrl_type, "nes");
    ASSERT_TRUE(fresh.ctrl_packet);
    EXPECT_EQ(*fresh.ctrl_packet, CtrlBits(8, '1'));
    EXPECT_GT(fresh.ctrl_timestamp, 0);
    EXPECT_GT(fresh.last_valid_pkt_ns, 0);
    EXPECT_GT(fresh.last_stream_pkt_ns, 0);
    EXPECT_FALSE(fresh.legacy_ascii_live);
    EXPECT_EQ(fresh.dbg_legacy_ctrl, 1);
    EXPECT_FALSE(fresh.unexpected_legacy_pkt);
  }
}

TEST_F(ClassifyTest, LegacyDataInV2CommandModeIsOnlyCountedAndFlagged) {
  set_modes(true, true);
  shared.legacy_ascii_live = true;
  EXPECT_EQ(classify(repeat(0x31, 8)), FrameKind::legacy_ctrl);
  EXPECT_EQ(classify(wii_type1()), FrameKind::legacy_wii);
  EXPECT_EQ(classify(hex("4F 4B 0D")), FrameKind::legacy_text);
  // The eight-byte frame and the Wii envelope each count as a controller frame, which gives 2. The
  // text line counts only as ASCII.
  EXPECT_EQ(shared.dbg_legacy_ctrl, 2);
  EXPECT_EQ(shared.dbg_legacy_ascii, 1);
  EXPECT_TRUE(shared.unexpected_legacy_pkt);
  EXPECT_EQ(shared.ctrl_type, "");
  EXPECT_FALSE(shared.ctrl_packet);
  EXPECT_EQ(shared.ctrl_timestamp, 0);
  EXPECT_FALSE(shared.legacy_ascii_pending.has_value());
  EXPECT_TRUE(shared.legacy_ascii_live);
  EXPECT_EQ(shared.last_valid_pkt_ns, 0);
  EXPECT_EQ(shared.last_stream_pkt_ns, 0);
  // The stream loop, asleep until its next deadline, is woken to re-initialise.
  EXPECT_TRUE(test::stream_wait_is_woken(buf));
}

TEST_F(ClassifyTest, WiiEnvelopeBecomesClassicController) {
  EXPECT_EQ(classify(wii_type1()), FrameKind::legacy_wii);
  EXPECT_EQ(shared.ctrl_type, "classiccontroller");
  ASSERT_TRUE(shared.ctrl_packet);
  EXPECT_EQ(*shared.ctrl_packet, protocol::binary_ctrl_to_list(hex("A2 AD 51 4A FF 19 09 11")));
  EXPECT_EQ(shared.dbg_legacy_ctrl, 1);
}

TEST_F(ClassifyTest, RefusedWiiEnvelopeIsUnrecognised) {
  Bytes short_type3 = wii_type1();
  // The body stays that of type 1, so type 3 is refused. The frame then counts as an error packet,
  // not as a controller frame.
  short_type3[0] = 3;
  EXPECT_EQ(classify(short_type3), FrameKind::unrecognized);
  EXPECT_EQ(shared.dbg_legacy_ctrl, 0);
  EXPECT_EQ(shared.dbg_err_pkts, 1);
  EXPECT_FALSE(shared.ctrl_packet);
}

TEST_F(ClassifyTest, LegacyTextIsAppendedWithItsLineFeed) {
  EXPECT_EQ(classify(hex("4F 4B 0D")), FrameKind::legacy_text);
  // The frame's trailing CR is stored as CR LF.
  EXPECT_EQ(shared.legacy_ascii_pending, std::string("OK\r\n"));
  EXPECT_TRUE(shared.legacy_ascii_live);
  EXPECT_EQ(classify(hex("4F 4B 0D")), FrameKind::legacy_text);
  EXPECT_EQ(shared.legacy_ascii_pending, std::string("OK\r\nOK\r\n"));
  EXPECT_EQ(shared.dbg_legacy_ascii, 2);
  EXPECT_GT(shared.last_stream_pkt_ns, 0);
}

TEST_F(ClassifyTest, PendingTextIsBounded) {
  // Each pass adds 1002 characters, so 400 passes (about 400800) go past the 256 KiB cap. What is
  // kept must still end on a whole line end.
  const Bytes line = test::concat(repeat('x', 1000), hex("0D"));
  for (int i = 0; i < 400; ++i) classify(line);
  ASSERT_TRUE(shared.legacy_ascii_pending.has_value());
  EXPECT_LE(shared.legacy_ascii_pending->size(), 256u * 1024u);
  EXPECT_EQ(shared.legacy_ascii_pending->substr(shared.legacy_ascii_pending->size() - 2), "\r\n");
}

TEST_F(ClassifyTest, V2PacketsArePushedInEveryMode) {
  struct Case {
    std::uint8_t type;
    bool sets_stream_time;
  } cases[] = {{PKT_STREAM, true}, {PKT_RESP, false}, {PKT_CMD, false}};
  for (const auto& c : cases) {
    for (bool v2_mode : {false, true}) {
      SharedState s;
      s.normal_mode = s.device_supports_cmds = v2_mode;
      s.legacy_ascii_live = true;
      PacketBuffer b;
      ASSERT_EQ(classify_frame(v2_body(c.type, 0x2A, hex("01 02 03")), s, b), FrameKind::v2_packet);
      EXPECT_EQ(s.dbg_cmd_recv, 1);
      EXPECT_FALSE(s.legacy_ascii_live);
      EXPECT_GT(s.last_valid_pkt_ns, 0);
      EXPECT_EQ(s.last_stream_pkt_ns > 0, c.sets_stream_time);
      EXPECT_EQ(s.dbg_last_v2, "ok enc=13 raw=12 seq=002A pay=3");
      // Stream packets leave through the stream queue; responses and commands are taken by
      // sequence number.
      const auto got = c.type == PKT_STREAM ? b.pop_next_stream() : b.pop_by_seq_id(0x2A, 0);
      EXPECT_EQ(got, (protocol::Packet{c.type, 0x2A, hex("01 02 03")}));
    }
  }
}

TEST_F(ClassifyTest, UnrecognisedFramesLeaveTheirReason) {
  struct Case {
    Bytes frame;
    std::string last_v2;
  } cases[] = {
      // 0x31 bytes of a length no controller uses: tried as V2, a block runs past the end.
      {repeat(0x31, 12), "decode_fail enc_len=12"},
      // Decodes, but is no packet.
      {hex("03 11 22"), "parse_fail enc=3 raw=2"},
      {[] {
         Bytes f = v2_body(PKT_RESP, 1, hex("AA"));
         // The length is unchanged, so the frame still decodes and fails only in the parse.
         f[f.size() - 2] ^= 0x40;  // CRC
         return f;
       }(),
       "parse_fail enc=11 raw=10"},
  };
  // The number of error packets expected so far, one more per case.
  std::int64_t errors = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(classify(c.frame), FrameKind::unrecognized);
    EXPECT_EQ(shared.dbg_last_v2, c.last_v2);
    EXPECT_EQ(shared.dbg_err_pkts, ++errors);
  }
  // No unrecognised frame reaches the buffer.
  EXPECT_EQ(buf.size(), 0u);
}

TEST_F(ClassifyTest, V2FramesAreNeverTakenForLegacyData) {
  // Payloads of 0x31 bytes with sequence 0x3131 look like legacy controller bytes, and all-zero
  // ones do as well; the lengths include 8, a legacy frame's length. Each must still be read as
  // V2, and the legacy counters must stay at zero.
  for (int len : {0, 1, 7, 8, 16, 32, 44, 46, 50, 64}) {
    Bytes payload(static_cast<std::size_t>(len), 0x31);
    EXPECT_EQ(classify(v2_body(PKT_STREAM, 0x3131, payload)), FrameKind::v2_packet) << len;
    Bytes zeros(static_cast<std::size_t>(len), 0x00);
    EXPECT_EQ(classify(v2_body(PKT_STREAM, 0, zeros)), FrameKind::v2_packet) << len;
  }
  EXPECT_EQ(shared.dbg_legacy_ctrl, 0);
  EXPECT_EQ(shared.dbg_legacy_ascii, 0);
}

TEST_F(ClassifyTest, DebugLines) {
  // TearDown switches this off again.
  serial_thread::_debug = true;
  ::testing::internal::CaptureStdout();
  // Only the response and the unrecognised frame print a line. The response's non-printable
  // payload bytes appear as \x escapes, and the unrecognised frame is printed as hex.
  classify(v2_body(PKT_RESP, 0x2A, test::concat(test::bytes_of("OK:"), hex("00 7F 5C"))));
  classify(v2_body(PKT_STREAM, 1, hex("01")));
  classify(v2_body(PKT_CMD, 2, hex("01")));
  classify(hex("03 11 22"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[Serial] Received RESP seq=002A pay=OK:\\x00\\x7f\\\n"
            "[Serial] Unrecognized frame: 031122\n");
}

TEST_F(ClassifyTest, NoDebugLinesWhenSwitchedOff) {
  ::testing::internal::CaptureStdout();
  // With _debug off, neither a response nor an unrecognised frame prints anything.
  classify(v2_body(PKT_RESP, 1, hex("01")));
  classify(hex("03 11 22"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace tavrel
