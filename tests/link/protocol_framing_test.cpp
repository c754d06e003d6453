// V2 framing: CRC, COBS, frames and packets, byte for byte, plus round-trip properties.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "link/link_test_util.h"
#include "link/protocol.h"

namespace tavrel::protocol {
namespace {

using test::bytes_of;
using test::hex;

// Empty input gives 0xFFFF, the starting register value, and 123456789 gives 0x29B1, the usual
// CCITT-FALSE check value. The next two inputs are the bytes between the start marker and the CRC
// of the GetDevice and GetVersion packets below, and the results are the CRC bytes those packets
// carry, high byte first.
TEST(Crc16, KnownValues) {
  struct Case {
    Bytes data;
    std::uint16_t crc;
  } cases[] = {
      {{}, 0xFFFF},
      {bytes_of("123456789"), 0x29B1},
      {test::concat(hex("00 09 00 00 01"), bytes_of("GetDevice")), 0xB293},
      {test::concat(hex("00 0A 00 00 02"), bytes_of("GetVersion")), 0xE930},
      {hex("00 00 02 00 00"), 0x7F6C},
  };
  for (const auto& c : cases) EXPECT_EQ(crc16_ccitt(c.data), c.crc) << ::testing::PrintToString(c.data);
}

// Worked packets: the raw packet and its frame on the line.
struct WireCase {
  // Used as the suffix of each parameterised test's name.
  const char* name;
  // Type and sequence are ints here and are cast down to the Packet field widths only for the
  // final comparison.
  int type;
  int seq;
  Bytes payload;
  // Start marker E1, two-byte length, type byte, two-byte sequence, payload, two-byte CRC and end
  // marker EC: nine bytes around the payload, as the empty stream packet shows.
  Bytes raw;
  // In these cases the frame is the COBS encoding of the raw packet with each 0x0A of that
  // encoding written as 0x00, then a 0x0A delimiter; in GetDevice, E1 followed by 00 becomes the
  // block 02 E1.
  Bytes frame;  // delimiter included
};

// ZerosAndNewlines puts 0x0A in the sequence and 00 0A 00 in the payload, so zeros and newlines
// sit side by side; in its frame every inner 0x0A appears as 0x00 and the only 0x0A left is the
// delimiter.
const WireCase kWireCases[] = {
    {"GetDevice", PKT_CMD, 1, bytes_of("GetDevice"),
     hex("E1 00 09 00 00 01 47 65 74 44 65 76 69 63 65 B2 93 EC"),
     hex("02 E1 02 09 01 0E 01 47 65 74 44 65 76 69 63 65 B2 93 EC 0A")},
    // The length byte 0x0A travels as 0x00.
    {"GetVersion", PKT_CMD, 2, bytes_of("GetVersion"),
     hex("E1 00 0A 00 00 02 47 65 74 56 65 72 73 69 6F 6E E9 30 EC"),
     hex("02 E1 02 00 01 0F 02 47 65 74 56 65 72 73 69 6F 6E E9 30 EC 0A")},
    {"EmptyStream", PKT_STREAM, 0, {}, hex("E1 00 00 02 00 00 7F 6C EC"), hex("02 E1 01 02 02 01 04 7F 6C EC 0A")},
    {"ZerosAndNewlines", PKT_RESP, 0x0A0A, hex("00 0A 00"), hex("E1 00 03 01 0A 0A 00 0A 00 6D D2 EC"),
     hex("02 E1 05 03 01 00 00 02 00 04 6D D2 EC 0A")},
};

class WireExamples : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireExamples, BuildFrameUnframeAndParse) {
  const WireCase& c = GetParam();
  const Bytes raw = build_raw_packet(c.type, c.seq, c.payload);
  EXPECT_EQ(raw, c.raw);
  EXPECT_EQ(encode_for_tx(raw), c.frame);

  // decode_from_rx takes the frame body without its delimiter, as a receiver has it after
  // splitting on 0x0A.
  const Bytes body(c.frame.begin(), c.frame.end() - 1);
  const auto unframed = decode_from_rx(body);
  ASSERT_TRUE(unframed.has_value());
  EXPECT_EQ(*unframed, c.raw);
  const auto pkt = parse_raw_packet(*unframed);
  ASSERT_TRUE(pkt.has_value());
  EXPECT_EQ(*pkt, (Packet{static_cast<std::uint8_t>(c.type), static_cast<std::uint16_t>(c.seq), c.payload}));
}

// The lambda names each instance after its case instead of an index.
INSTANTIATE_TEST_SUITE_P(Framing, WireExamples, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each zero ends a block whose code is its length plus one, so 00 becomes 01 01 and 11 22 00 33
// becomes 03 11 22 02 33; empty input still yields one empty block, 01.
TEST(Cobs, EncodeEdgeCases) {
  EXPECT_EQ(_cobs_encode({}), hex("01"));
  EXPECT_EQ(_cobs_encode(hex("00")), hex("01 01"));
  EXPECT_EQ(_cobs_encode(hex("00 00")), hex("01 01 01"));
  EXPECT_EQ(_cobs_encode(hex("11 22 00 33")), hex("03 11 22 02 33"));
  EXPECT_EQ(_cobs_encode(hex("11 00")), hex("02 11 01"));

  Bytes run254(254);
  // i % 255 + 1 gives 1 to 254 for these indexes, so the run holds no zero.
  for (std::size_t i = 0; i < run254.size(); ++i) run254[i] = static_cast<std::uint8_t>(i % 255 + 1);
  // 254 non-zero bytes fill one maximal block with code FF, and this encoder then adds a closing
  // empty block 01: 1 + 254 + 1 = 256 bytes.
  Bytes enc254 = _cobs_encode(run254);
  ASSERT_EQ(enc254.size(), 256u);
  EXPECT_EQ(enc254.front(), 0xFF);
  EXPECT_EQ(enc254.back(), 0x01);
  EXPECT_TRUE(std::equal(run254.begin(), run254.end(), enc254.begin() + 1));
  EXPECT_EQ(_cobs_decode(enc254), run254);

  Bytes run255 = run254;
  run255.push_back(0x42);
  // One more byte spills into a second block: FF, the 254 bytes, then 02 and 0x42, 257 bytes.
  Bytes enc255 = _cobs_encode(run255);
  ASSERT_EQ(enc255.size(), 257u);
  EXPECT_EQ(enc255[0], 0xFF);
  EXPECT_EQ(enc255[255], 0x02);
  EXPECT_EQ(enc255[256], 0x42);
  EXPECT_EQ(_cobs_decode(enc255), run255);
}

TEST(Cobs, DecodeRejectsMalformedInput) {
  struct Case {
    const char* why;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"zero code first", hex("00")},
      {"zero code later", hex("02 11 00")},
      {"block runs past the end", hex("05 11 22")},
      {"second block runs past the end", hex("02 11 03 22")},
      {"delimiter left on the frame", hex("02 E1 0A")},
  };
  // A zero code anywhere, or a code promising more bytes than remain, makes the decode fail rather
  // than return a short result.
  for (const auto& c : cases) EXPECT_FALSE(_cobs_decode(c.input).has_value()) << c.why;
  // Code 0x01 alone is a valid empty block; no 0x00 follows the last block.
  EXPECT_EQ(_cobs_decode(hex("01")), Bytes{});
  // Two empty blocks decode to the single zero that separates them.
  EXPECT_EQ(_cobs_decode(hex("01 01")), hex("00"));
}

TEST(Unframe, RejectsBadFrames) {
  const Bytes frame = kWireCases[0].frame;
  EXPECT_FALSE(decode_from_rx(frame).has_value()) << "delimiter still attached";
  EXPECT_FALSE(decode_from_rx({}).has_value());
  // The first 8 bytes end inside the block coded 0E, which promises 13 bytes but has only 2 after
  // it.
  const Bytes cut(frame.begin(), frame.begin() + 8);
  EXPECT_FALSE(decode_from_rx(cut).has_value()) << "frame ends inside a block";
}

// Without the delimiter the two bodies run together as one COBS stream that may still decode; the
// test then only demands that parsing refuses it, since the length field no longer matches the
// size.
TEST(Unframe, LostDelimiterMergesTwoPacketsThatFailTheSizeCheck) {
  Bytes merged = kWireCases[0].frame;
  merged.pop_back();
  const Bytes second = kWireCases[1].frame;
  merged.insert(merged.end(), second.begin(), second.end() - 1);
  const auto raw = decode_from_rx(merged);
  if (raw) {
    EXPECT_FALSE(parse_raw_packet(*raw).has_value());
  }
}

TEST(ParseRawPacket, RejectsEveryBrokenField) {
  const Bytes good = kWireCases[0].raw;
  ASSERT_TRUE(parse_raw_packet(good).has_value());

  // Any single flipped bit in the CRC or in the bytes it covers.
  for (std::size_t i = 1; i + 1 < good.size(); ++i) {
    // Indexes 1 to size-2 are everything between the markers, so each flip lands in the length,
    // type, sequence, payload or CRC.
    for (int b = 0; b < 8; ++b) {
      Bytes bad = good;
      bad[i] ^= static_cast<std::uint8_t>(1 << b);
      EXPECT_FALSE(parse_raw_packet(bad).has_value()) << "byte " << i << " bit " << b;
    }
  }

  // Both markers are checked: EC must end the packet and E1 must start it.
  Bytes wrong_end = good;
  wrong_end.back() = 0xED;
  EXPECT_FALSE(parse_raw_packet(wrong_end).has_value());
  Bytes wrong_start = good;
  wrong_start.front() = 0xE0;
  EXPECT_FALSE(parse_raw_packet(wrong_start).has_value());

  // An extra byte before the end marker, or a removed payload byte, leaves the length field
  // disagreeing with the packet size.
  Bytes longer = good;
  longer.insert(longer.end() - 1, 0x00);
  EXPECT_FALSE(parse_raw_packet(longer).has_value());
  Bytes shorter = good;
  shorter.erase(shorter.begin() + 6);
  EXPECT_FALSE(parse_raw_packet(shorter).has_value());

  // Type 3 with a CRC that matches it is still refused.
  Bytes type3 = build_raw_packet(3, 1, bytes_of("x"));
  // Validity needs a known type as well as a good CRC; the round-trip test builds only types 0 to
  // 2.
  EXPECT_FALSE(parse_raw_packet(type3).has_value());

  // The empty stream packet with its last CRC byte cut: 8 bytes, one below the 9-byte minimum.
  EXPECT_FALSE(parse_raw_packet(hex("E1 00 00 02 00 00 7F EC")).has_value()) << "8 bytes";
  EXPECT_FALSE(parse_raw_packet(*_cobs_decode(hex("01"))).has_value()) << "empty";
}

TEST(ParseRawPacket, AcceptsCommandPacketsAndLongPayloads) {
  Bytes payload(254);
  // OR-ing with 0x80 and 1 makes every byte odd and at least 0x81, so the payload holds neither
  // 0x00 nor 0x0A.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(0x80 | (i % 0x7F) | 1);
  const Bytes raw = build_raw_packet(PKT_STREAM, 0x0101, payload);
  // 254 payload bytes plus the 9 bytes of overhead.
  EXPECT_EQ(raw.size(), 263u);
  const Bytes frame = encode_for_tx(raw);
  // The raw packet is too long for one COBS block, so the frame is 265 encoded bytes plus the
  // delimiter.
  EXPECT_EQ(frame.size(), 266u);
  const auto back = decode_from_rx(Bytes(frame.begin(), frame.end() - 1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(parse_raw_packet(*back), (Packet{PKT_STREAM, 0x0101, payload}));
}

// Accepted ranges: sequence 0 to 65535, type 0 to 255, payload up to 65535 bytes; anything outside
// throws.
TEST(BuildRawPacket, RefusesValuesOutOfRange) {
  EXPECT_THROW(build_raw_packet(PKT_CMD, -1, {}), std::invalid_argument);
  EXPECT_THROW(build_raw_packet(PKT_CMD, 65536, {}), std::invalid_argument);
  EXPECT_THROW(build_raw_packet(256, 0, {}), std::invalid_argument);
  EXPECT_THROW(build_raw_packet(-1, 0, {}), std::invalid_argument);
  EXPECT_THROW(build_raw_packet(PKT_CMD, 0, Bytes(65536, 1)), std::invalid_argument);
  EXPECT_EQ(build_raw_packet(PKT_CMD, 0, Bytes(65535, 1)).size(), 65535u + PKT_OVERHEAD);
}

// Random packets whose payloads are rich in 0x00 and 0x0A come back byte for byte, and
// no frame body ever holds the delimiter.
TEST(FramingProperty, RandomPacketsRoundTrip) {
  // A fixed seed makes every run draw the same packets, so a failure can be repeated.
  std::mt19937 rng(20240521);
  // Zero and 0x0A are the bytes the encoding must hide; E1 and EC are the packet markers, FF and
  // 01 are COBS block codes.
  const std::uint8_t specials[] = {0x00, 0x0A, 0xE1, 0xEC, 0xFF, 0x01};
  for (int iter = 0; iter < 2000; ++iter) {
    const int type = static_cast<int>(rng() % 3);
    const int seq = static_cast<int>(rng() % 65536);
    std::size_t len = rng() % 40;
    // Every tenth packet is 240 to 839 bytes long.
    if (iter % 10 == 0) len = 240 + rng() % 600;  // crosses the 254-byte block boundary
    Bytes payload(len);
    // Every seventh packet has no zero at all; where it is also long, at multiples of 70, it needs
    // full FF blocks.
    const bool nonzero_run = iter % 7 == 0;
    for (auto& b : payload) {
      if (nonzero_run) b = static_cast<std::uint8_t>(1 + rng() % 255);
      else b = (rng() % 3 == 0) ? specials[rng() % 6] : static_cast<std::uint8_t>(rng());
    }
    const Bytes raw = build_raw_packet(type, seq, payload);
    const Bytes frame = encode_for_tx(raw);
    ASSERT_EQ(frame.back(), PKT_DELIM);
    const Bytes body(frame.begin(), frame.end() - 1);
    // A 0x0A inside the body would make a receiver split the frame there.
    ASSERT_EQ(std::count(body.begin(), body.end(), PKT_DELIM), 0);
    const auto back = decode_from_rx(body);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(*back, raw);
    const auto pkt = parse_raw_packet(*back);
    ASSERT_TRUE(pkt.has_value());
    ASSERT_EQ(*pkt, (Packet{static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(seq), payload}));
  }
}

TEST(FramingProperty, CobsRoundTripsAnyBytes) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 2000; ++iter) {
    Bytes data(rng() % 800);
    // About one byte in four is zero.
    for (auto& b : data) b = (rng() % 4 == 0) ? 0 : static_cast<std::uint8_t>(rng());
    const Bytes enc = _cobs_encode(data);
    // The COBS output never holds 0x00, whatever the input.
    ASSERT_EQ(std::count(enc.begin(), enc.end(), 0), 0);
    ASSERT_EQ(_cobs_decode(enc), data);
  }
}

}  // namespace
}  // namespace tavrel::protocol
