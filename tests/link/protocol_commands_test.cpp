// Command frames and the acknowledgement / refusal tests.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>

#include "link/link_test_util.h"
#include "link/protocol.h"

namespace tavrel::protocol {
namespace {

using test::bytes_of;
using test::hex;

// Strips the trailing delimiter byte, then decodes and parses; on a failure the EXPECTs record it
// and value_or hands back an empty buffer or a default Packet, so the calling test fails on its
// own comparisons instead of throwing from an empty optional.
Packet unframe(const Bytes& frame) {
  const auto raw = decode_from_rx(Bytes(frame.begin(), frame.end() - 1));
  EXPECT_TRUE(raw.has_value());
  const auto pkt = parse_raw_packet(raw.value_or(Bytes{}));
  EXPECT_TRUE(pkt.has_value());
  return pkt.value_or(Packet{});
}

TEST(BuildCmdFrame, WorkedExample) {
  // These are byte for byte the GetDevice frame of the framing tests, so here the command frame is
  // a PKT_CMD raw packet whose payload is the word, encoded for the line.
  EXPECT_EQ(build_cmd_frame(1, CMD_GET_DEVICE),
            hex("02 E1 02 09 01 0E 01 47 65 74 44 65 76 69 63 65 B2 93 EC 0A"));
}

TEST(BuildCmdFrame, ParametersFollowTheWordWithoutSeparator) {
  // Parameters follow the word directly: the 7 bytes of SetBaud plus 4 parameter bytes make the
  // 11-byte payload checked below.
  const Packet p = unframe(build_cmd_frame(7, CMD_SET_BAUD, hex("00 0F 42 40")));
  EXPECT_EQ(p.pkt_type, PKT_CMD);
  EXPECT_EQ(p.seq_id, 7);
  EXPECT_EQ(p.payload, test::concat(bytes_of("SetBaud"), hex("00 0F 42 40")));
  EXPECT_EQ(p.payload.size(), 11u);

  // Without parameters the payload is the word alone: GetDevice is 9 bytes.
  EXPECT_EQ(unframe(build_cmd_frame(3, CMD_GET_DEVICE)).payload.size(), 9u);
}

TEST(BuildCmdFrame, SequenceIdsAtBothEndsAreCarriedUnchanged) {
  EXPECT_EQ(unframe(build_cmd_frame(0, CMD_HAS_MENU)).seq_id, 0);
  EXPECT_EQ(unframe(build_cmd_frame(65535, CMD_HAS_MENU)).seq_id, 65535);
  // Sequence ids outside 0 to 65535 throw invalid_argument instead of wrapping.
  EXPECT_THROW(build_cmd_frame(65536, CMD_HAS_MENU), std::invalid_argument);
  EXPECT_THROW(build_cmd_frame(-1, CMD_HAS_MENU), std::invalid_argument);
  // The limit counts word and parameters together: FlashUpdate is 11 bytes, so 65525 parameter
  // bytes make a 65536-byte payload, one over the 65535 that build_raw_packet accepts.
  EXPECT_THROW(build_cmd_frame(1, CMD_FLASH_UPDATE, Bytes(65535 - 10, 1)), std::invalid_argument);
}

TEST(CommandWords, EveryWordIsSpelledAsTheAdapterExpectsInTableOrder) {
  // Each constant with the exact spelling the adapter knows, in the table's order.
  const std::pair<std::string_view, std::string_view> expected[] = {
      {CMD_STOP_STREAM, "StopSerialStream"},
      {CMD_SET_STREAM_V1, "SetStreamModeV1"},
      {CMD_SET_STREAM_V2, "SetStreamModeV2"},
      {CMD_GET_DEVICE, "GetDevice"},
      {CMD_GET_VERSION, "GetVersion"},
      {CMD_GET_OUTPUT_TYPES, "GetOutputTypes"},
      {CMD_GET_INPUT_TYPES, "GetInputTypes"},
      {CMD_GET_SCREEN_W, "GetScreenWidth"},
      {CMD_GET_SCREEN_H, "GetScreenHeight"},
      {CMD_HAS_MENU, "HasMenu"},
      {CMD_HAS_VPAK, "HasVirtualPak"},
      {CMD_HAS_N64PAK, "HasN64Pak"},
      {CMD_MENU_OPEN, "MenuOpen"},
      {CMD_MENU_CLOSE, "MenuClose"},
      {CMD_MENU_UP, "MenuUp"},
      {CMD_MENU_DOWN, "MenuDown"},
      {CMD_MENU_LEFT, "MenuLeft"},
      {CMD_MENU_RIGHT, "MenuRight"},
      {CMD_MENU_SELECT, "MenuSelect"},
      {CMD_MENU_BACK, "MenuBack"},
      {CMD_MENU_CURSOR_CLK, "MenuCursorClick"},
      {CMD_MENU_CURSOR_RCLK, "MenuCursorRClick"},
      {CMD_MENU_CURSOR_XY, "MenuCursorXY"},
      {CMD_MENU_SCROLL_UP, "MenuScrollUp"},
      {CMD_MENU_SCROLL_DOWN, "MenuScrollDown"},
      {CMD_GET_DATA, "GetData"},
      {CMD_GET_CONTROLLER, "GetControllerData"},
      {CMD_TRY_BAUD, "TryBaud"},
      {CMD_SET_BAUD, "SetBaud"},
      {CMD_REQUEST_BOOT, "RequestBootloader"},
      {CMD_FLASH_UPDATE, "FlashUpdate"},
      {CMD_READ_VPAK, "ReadVirtualPak"},
      {CMD_READ_N64PAK, "ReadN64Pak"},
      {CMD_WRITE_VPAK, "WriteVirtualPak"},
      {CMD_WRITE_N64PAK, "WriteN64Pak"},
      {CMD_GET_N64PAK_TYPE, "GetN64PakType"},
      {CMD_GET_CONNECTED, "GetConnected"},
      {CMD_GET_MENU_COMBO, "GetMenuCombo"},
      {CMD_SET_MENU_COMBO, "SetMenuCombo"},
      {CMD_GET_FWFN, "GetFWFN"},
      {CMD_GET_FWID, "GetFWID"},
      {CMD_GET_FAMILY, "GetFamily"},
  };
  // Equal sizes are asserted first so that the indexed loop cannot read past either array.
  ASSERT_EQ(std::size(expected), COMMAND_WORDS.size());
  for (std::size_t i = 0; i < COMMAND_WORDS.size(); ++i) {
    // Each named constant must hold the expected text itself, not only appear somewhere in the
    // table.
    EXPECT_EQ(expected[i].first, expected[i].second) << "constant " << i;
    // The table is compared by position, so reordering or inserting a word fails here.
    EXPECT_EQ(COMMAND_WORDS[i], expected[i].second) << "table entry " << i;
  }
  // A set drops repeats, so 42 distinct entries for 42 table entries means no word appears twice.
  std::set<std::string_view> words(COMMAND_WORDS.begin(), COMMAND_WORDS.end());
  EXPECT_EQ(words.size(), 42u);
  // The baud sequence lists a single rate, 1000000.
  EXPECT_EQ(BAUD_SEQUENCE.size(), 1u);
  EXPECT_EQ(BAUD_SEQUENCE[0], 1000000);
}

// An ack is a PKT_RESP whose payload is exactly OK: followed by the word; a refusal is a PKT_RESP
// whose payload starts with ?: or NR:, case and colon included, whatever follows. The same texts
// in stream or command packets count as neither.
TEST(AckAndNack, Table) {
  struct Case {
    const char* why;
    std::uint8_t type;
    Bytes payload;
    std::string_view word;
    bool ack;
    bool nack;
  } cases[] = {
      {"ack of the word", PKT_RESP, bytes_of("OK:HasMenu"), CMD_HAS_MENU, true, false},
      {"ack of another word", PKT_RESP, bytes_of("OK:HasMenu"), CMD_HAS_VPAK, false, false},
      {"one byte more", PKT_RESP, bytes_of("OK:HasMenu!"), CMD_HAS_MENU, false, false},
      {"one byte before", PKT_RESP, bytes_of(" OK:HasMenu"), CMD_HAS_MENU, false, false},
      {"ack in a stream packet", PKT_STREAM, bytes_of("OK:HasMenu"), CMD_HAS_MENU, false, false},
      {"ack in a command packet", PKT_CMD, bytes_of("OK:HasMenu"), CMD_HAS_MENU, false, false},
      {"empty word, bare OK:", PKT_RESP, bytes_of("OK:"), "", true, false},
      {"empty word, more", PKT_RESP, bytes_of("OK:x"), "", false, false},
      {"bare ?:", PKT_RESP, bytes_of("?:"), CMD_HAS_MENU, false, true},
      {"bare NR:", PKT_RESP, bytes_of("NR:"), CMD_HAS_MENU, false, true},
      {"?: with text", PKT_RESP, bytes_of("?:HasMenu"), CMD_HAS_MENU, false, true},
      {"NR: with text", PKT_RESP, test::concat(bytes_of("NR:"), hex("00 FF")), CMD_HAS_MENU, false, true},
      {"NR without colon", PKT_RESP, bytes_of("NR"), CMD_HAS_MENU, false, false},
      {"lower-case nr:", PKT_RESP, bytes_of("nr:"), CMD_HAS_MENU, false, false},
      {"refusal in a stream packet", PKT_STREAM, bytes_of("?:"), CMD_HAS_MENU, false, false},
      {"refusal in a command packet", PKT_CMD, bytes_of("NR:"), CMD_HAS_MENU, false, false},
      {"data reply", PKT_RESP, bytes_of("Tavrel"), CMD_GET_DEVICE, false, false},
      {"empty reply", PKT_RESP, {}, CMD_GET_DEVICE, false, false},
  };
  for (const auto& c : cases) {
    // Every case uses the same sequence id, so only type, payload and word decide the result.
    const Packet p{c.type, 5, c.payload};
    EXPECT_EQ(is_ack(p, c.word), c.ack) << c.why;
    EXPECT_EQ(is_nack(p), c.nack) << c.why;
    // No case may be both an ack and a refusal.
    EXPECT_FALSE(is_ack(p, c.word) && is_nack(p)) << c.why;
  }
}

}  // namespace
}  // namespace tavrel::protocol
