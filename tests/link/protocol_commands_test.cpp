// Command frames and the acknowledgement / refusal tests.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "link/link_test_util.h"
#include "link/protocol.h"

namespace tavrel::protocol {
namespace {

using test::bytes_of;
using test::hex;

Packet unframe(const Bytes& frame) {
  const auto raw = decode_from_rx(Bytes(frame.begin(), frame.end() - 1));
  EXPECT_TRUE(raw.has_value());
  const auto pkt = parse_raw_packet(raw.value_or(Bytes{}));
  EXPECT_TRUE(pkt.has_value());
  return pkt.value_or(Packet{});
}

TEST(BuildCmdFrame, WorkedExample) {
  EXPECT_EQ(build_cmd_frame(1, CMD_GET_DEVICE),
            hex("02 E1 02 09 01 0E 01 47 65 74 44 65 76 69 63 65 B2 93 EC 0A"));
}

TEST(BuildCmdFrame, ParametersFollowTheWordWithoutSeparator) {
  const Packet p = unframe(build_cmd_frame(7, CMD_SET_BAUD, hex("00 0F 42 40")));
  EXPECT_EQ(p.pkt_type, PKT_CMD);
  EXPECT_EQ(p.seq_id, 7);
  EXPECT_EQ(p.payload, test::concat(bytes_of("SetBaud"), hex("00 0F 42 40")));
  EXPECT_EQ(p.payload.size(), 11u);

  EXPECT_EQ(unframe(build_cmd_frame(3, CMD_GET_DEVICE)).payload.size(), 9u);
}

TEST(BuildCmdFrame, SequenceIdsAtBothEndsAreCarriedUnchanged) {
  EXPECT_EQ(unframe(build_cmd_frame(0, CMD_HAS_MENU)).seq_id, 0);
  EXPECT_EQ(unframe(build_cmd_frame(65535, CMD_HAS_MENU)).seq_id, 65535);
  EXPECT_THROW(build_cmd_frame(65536, CMD_HAS_MENU), std::invalid_argument);
  EXPECT_THROW(build_cmd_frame(-1, CMD_HAS_MENU), std::invalid_argument);
  EXPECT_THROW(build_cmd_frame(1, CMD_FLASH_UPDATE, Bytes(65535 - 10, 1)), std::invalid_argument);
}

TEST(CommandWords, TableIsCompleteAndDistinct) {
  std::set<std::string_view> words(COMMAND_WORDS.begin(), COMMAND_WORDS.end());
  EXPECT_EQ(words.size(), 42u);
  EXPECT_EQ(COMMAND_WORDS.front(), "StopSerialStream");
  EXPECT_EQ(COMMAND_WORDS.back(), "GetFamily");
  EXPECT_EQ(CMD_MENU_CURSOR_RCLK, "MenuCursorRClick");
  EXPECT_EQ(CMD_GET_CONTROLLER, "GetControllerData");
  EXPECT_EQ(BAUD_SEQUENCE.size(), 1u);
  EXPECT_EQ(BAUD_SEQUENCE[0], 1000000);
}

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
    const Packet p{c.type, 5, c.payload};
    EXPECT_EQ(is_ack(p, c.word), c.ack) << c.why;
    EXPECT_EQ(is_nack(p), c.nack) << c.why;
    EXPECT_FALSE(is_ack(p, c.word) && is_nack(p)) << c.why;
  }
}

}  // namespace
}  // namespace tavrel::protocol
