#pragma once
// The adapter's wire format: V2 packets (framing, CRC, COBS), the command words and the
// acknowledgement tests, and the legacy frames of older firmware (controller bit frames,
// Wii envelopes, text lines).
//
// Everything here is a pure function of its arguments: decoders check lengths first and
// answer "no value" for anything malformed; nothing logs or counts. Callers count.
//
// Sections: V2 framing, command words, legacy frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/types.h"

namespace tavrel::protocol {

using ByteSpan = std::span<const std::uint8_t>;

// ---------------------------------------------------------------------------------------
// V2 framing
//
// Raw packet (n payload bytes, multi-byte fields big-endian):
//   offset 0      1 byte   PKT_SOF (0xE1)
//   offset 1      2 bytes  payload length n
//   offset 3      1 byte   type: PKT_CMD, PKT_RESP or PKT_STREAM
//   offset 4      2 bytes  sequence id
//   offset 6      n bytes  payload
//   offset 6+n    2 bytes  CRC-16/CCITT-FALSE over offsets 1 .. 5+n
//   offset 8+n    1 byte   PKT_EOF (0xEC)
// On the line: COBS(raw) with every 0x0A replaced by 0x00, then one 0x0A delimiter.

inline constexpr std::uint8_t PKT_SOF = 0xE1;
inline constexpr std::uint8_t PKT_EOF = 0xEC;
inline constexpr std::uint8_t PKT_CMD = 0;
inline constexpr std::uint8_t PKT_RESP = 1;
inline constexpr std::uint8_t PKT_STREAM = 2;
inline constexpr std::uint8_t PKT_DELIM = 0x0A;

inline constexpr std::size_t PKT_HEADER_LEN = 6;     // start, length, type, sequence id
inline constexpr std::size_t PKT_OVERHEAD = 9;       // header + CRC + end byte
inline constexpr std::size_t PKT_MAX_PAYLOAD = 65535;

// One V2 packet that passed every check of parse_raw_packet.
struct Packet {
  std::uint8_t pkt_type = 0;  // PKT_CMD, PKT_RESP or PKT_STREAM
  std::uint16_t seq_id = 0;   // 0..65535
  Bytes payload;              // 0..65535 bytes

  bool operator==(const Packet&) const = default;
};

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR.
std::uint16_t crc16_ccitt(ByteSpan data);

// Standard COBS; the encoding holds no 0x00 and carries no delimiter.
Bytes _cobs_encode(ByteSpan data);
// No value for an empty input, a zero code byte, or a block that runs past the end.
std::optional<Bytes> _cobs_decode(ByteSpan data);

// The whole frame for the line, delimiter included.
Bytes encode_for_tx(ByteSpan raw);
// `frame` is the bytes before a delimiter (the delimiter itself excluded).
std::optional<Bytes> decode_from_rx(ByteSpan frame);

// Throws std::invalid_argument for a type outside 0..255, a sequence id outside
// 0..65535 or a payload longer than 65535 bytes: nothing is truncated or masked.
Bytes build_raw_packet(int pkt_type, int seq_id, ByteSpan payload);
// No value unless the bytes are exactly one well-formed packet with a good CRC.
std::optional<Packet> parse_raw_packet(ByteSpan raw);

// ---------------------------------------------------------------------------------------
// Command words: ASCII, case-sensitive, parameters follow the word with no separator.

inline constexpr std::string_view CMD_STOP_STREAM = "StopSerialStream";
inline constexpr std::string_view CMD_SET_STREAM_V1 = "SetStreamModeV1";
inline constexpr std::string_view CMD_SET_STREAM_V2 = "SetStreamModeV2";
inline constexpr std::string_view CMD_GET_DEVICE = "GetDevice";
inline constexpr std::string_view CMD_GET_VERSION = "GetVersion";
inline constexpr std::string_view CMD_GET_OUTPUT_TYPES = "GetOutputTypes";
inline constexpr std::string_view CMD_GET_INPUT_TYPES = "GetInputTypes";
inline constexpr std::string_view CMD_GET_SCREEN_W = "GetScreenWidth";
inline constexpr std::string_view CMD_GET_SCREEN_H = "GetScreenHeight";
inline constexpr std::string_view CMD_HAS_MENU = "HasMenu";
inline constexpr std::string_view CMD_HAS_VPAK = "HasVirtualPak";
inline constexpr std::string_view CMD_HAS_N64PAK = "HasN64Pak";
inline constexpr std::string_view CMD_MENU_OPEN = "MenuOpen";
inline constexpr std::string_view CMD_MENU_CLOSE = "MenuClose";
inline constexpr std::string_view CMD_MENU_UP = "MenuUp";
inline constexpr std::string_view CMD_MENU_DOWN = "MenuDown";
inline constexpr std::string_view CMD_MENU_LEFT = "MenuLeft";
inline constexpr std::string_view CMD_MENU_RIGHT = "MenuRight";
inline constexpr std::string_view CMD_MENU_SELECT = "MenuSelect";
inline constexpr std::string_view CMD_MENU_BACK = "MenuBack";
inline constexpr std::string_view CMD_MENU_CURSOR_CLK = "MenuCursorClick";
inline constexpr std::string_view CMD_MENU_CURSOR_RCLK = "MenuCursorRClick";
inline constexpr std::string_view CMD_MENU_CURSOR_XY = "MenuCursorXY";
inline constexpr std::string_view CMD_MENU_SCROLL_UP = "MenuScrollUp";
inline constexpr std::string_view CMD_MENU_SCROLL_DOWN = "MenuScrollDown";
inline constexpr std::string_view CMD_GET_DATA = "GetData";
inline constexpr std::string_view CMD_GET_CONTROLLER = "GetControllerData";
inline constexpr std::string_view CMD_TRY_BAUD = "TryBaud";
inline constexpr std::string_view CMD_SET_BAUD = "SetBaud";
inline constexpr std::string_view CMD_REQUEST_BOOT = "RequestBootloader";
inline constexpr std::string_view CMD_FLASH_UPDATE = "FlashUpdate";
inline constexpr std::string_view CMD_READ_VPAK = "ReadVirtualPak";
inline constexpr std::string_view CMD_READ_N64PAK = "ReadN64Pak";
inline constexpr std::string_view CMD_WRITE_VPAK = "WriteVirtualPak";
inline constexpr std::string_view CMD_WRITE_N64PAK = "WriteN64Pak";
inline constexpr std::string_view CMD_GET_N64PAK_TYPE = "GetN64PakType";
inline constexpr std::string_view CMD_GET_CONNECTED = "GetConnected";
inline constexpr std::string_view CMD_GET_MENU_COMBO = "GetMenuCombo";
inline constexpr std::string_view CMD_SET_MENU_COMBO = "SetMenuCombo";
inline constexpr std::string_view CMD_GET_FWFN = "GetFWFN";
inline constexpr std::string_view CMD_GET_FWID = "GetFWID";
inline constexpr std::string_view CMD_GET_FAMILY = "GetFamily";

// Every command word, in table order (simulators split a payload into word and
// parameters with it; no word is a prefix of another).
inline constexpr std::array<std::string_view, 42> COMMAND_WORDS = {
    CMD_STOP_STREAM,     CMD_SET_STREAM_V1,    CMD_SET_STREAM_V2,   CMD_GET_DEVICE,
    CMD_GET_VERSION,     CMD_GET_OUTPUT_TYPES, CMD_GET_INPUT_TYPES, CMD_GET_SCREEN_W,
    CMD_GET_SCREEN_H,    CMD_HAS_MENU,         CMD_HAS_VPAK,        CMD_HAS_N64PAK,
    CMD_MENU_OPEN,       CMD_MENU_CLOSE,       CMD_MENU_UP,         CMD_MENU_DOWN,
    CMD_MENU_LEFT,       CMD_MENU_RIGHT,       CMD_MENU_SELECT,     CMD_MENU_BACK,
    CMD_MENU_CURSOR_CLK, CMD_MENU_CURSOR_RCLK, CMD_MENU_CURSOR_XY,  CMD_MENU_SCROLL_UP,
    CMD_MENU_SCROLL_DOWN, CMD_GET_DATA,        CMD_GET_CONTROLLER,  CMD_TRY_BAUD,
    CMD_SET_BAUD,        CMD_REQUEST_BOOT,     CMD_FLASH_UPDATE,    CMD_READ_VPAK,
    CMD_READ_N64PAK,     CMD_WRITE_VPAK,       CMD_WRITE_N64PAK,    CMD_GET_N64PAK_TYPE,
    CMD_GET_CONNECTED,   CMD_GET_MENU_COMBO,   CMD_SET_MENU_COMBO,  CMD_GET_FWFN,
    CMD_GET_FWID,        CMD_GET_FAMILY,
};

// The rates the baud negotiation tries, in order.
inline constexpr std::array<int, 1> BAUD_SEQUENCE = {1000000};

inline constexpr std::string_view ACK_PREFIX = "OK:";
inline constexpr std::string_view NACK_PREFIX = "?:";
inline constexpr std::string_view NOT_READY_PREFIX = "NR:";

// A complete PKT_CMD frame (delimiter included) whose payload is `cmd` then `params`.
// Throws std::invalid_argument like build_raw_packet.
Bytes build_cmd_frame(int seq_id, std::string_view cmd, ByteSpan params = {});

// A PKT_RESP whose whole payload is "OK:" followed by `cmd`.
bool is_ack(const Packet& packet, std::string_view cmd);
// A PKT_RESP whose payload starts with "?:" or "NR:".
bool is_nack(const Packet& packet);

// ---------------------------------------------------------------------------------------
// Legacy frames and the controller bit list
//
// Controller bit list (CtrlBits): one char per data bit, '1' when set and '\0' when clear,
// bytes in order, most significant bit first.

inline constexpr std::uint8_t LEGACY_BIT_SET = 0x31;    // '1'
inline constexpr std::uint8_t LEGACY_BIT_CLEAR = 0x00;
inline constexpr std::uint8_t LEGACY_TEXT_END = 0x0D;   // carriage return
inline constexpr std::uint8_t WII_MARKER = 0xFF;

// Data bytes per controller type word; 0 for anything else (exact match).
int expected_ctrl_bytes(std::string_view ctrl_type);

// The type word of a legacy controller frame (8, 16, 32 or 64 bytes, each 0x00 or 0x31).
std::optional<std::string> detect_legacy_ctrl(ByteSpan frame);
// One entry per frame byte, the byte itself as the character.
CtrlBits legacy_ctrl_to_list(ByteSpan frame);
// Eight entries per byte, most significant bit first.
CtrlBits binary_ctrl_to_list(ByteSpan data);

// A non-empty line of bytes 0x01..0x7F ending in 0x0D.
bool detect_legacy_ascii(ByteSpan frame);

// Legacy Wii envelope (46 or 50 bytes):
//   offset 0   type 1, 2 (6-byte report) or 3 (8-byte report)
//   offset 1   0xFF marker (tested only by the conversion)
//   offset 2   body: pairs (high nibble << 4, low nibble << 4), one decoded byte each;
//              decoded bytes 16.. are the controller report.
bool detect_legacy_wii_packet(ByteSpan frame);
// Scales a `bits`-bit unsigned field to 0..255, rounding to nearest.
int _scale_bits_to_u8(std::int64_t value, int bits);
// ("classiccontroller", 64-entry bit list) for a convertible envelope, else no value.
std::optional<std::pair<std::string, CtrlBits>> legacy_wii_to_type_and_list(ByteSpan frame);

}  // namespace tavrel::protocol
