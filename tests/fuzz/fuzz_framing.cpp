// Frame decoding and COBS on arbitrary bytes: never a crash or overrun, and whatever the
// encoders make decodes back to itself.

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/protocol.h"

using namespace tavrel;
using namespace tavrel::protocol;

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  // Receiving: the bytes as a frame body, then as an already unframed packet.
  if (auto raw = decode_from_rx(input)) {
    if (auto pkt = parse_raw_packet(*raw)) {
      check(raw->size() == pkt->payload.size() + PKT_OVERHEAD);
      check(build_raw_packet(pkt->pkt_type, pkt->seq_id, pkt->payload) == *raw);
    }
  }
  if (auto pkt = parse_raw_packet(input)) check(pkt->pkt_type <= PKT_STREAM);
  if (auto dec = _cobs_decode(input)) check(dec->size() <= size);

  // Sending: COBS and the whole frame round-trip, and the body never holds 0x0A.
  const Bytes enc = _cobs_encode(input);
  for (std::uint8_t b : enc) check(b != 0);
  check(_cobs_decode(enc) == Bytes(input.begin(), input.end()));

  if (size >= 3 && size - 3 <= PKT_MAX_PAYLOAD) {
    const int type = data[0] % 3;
    const int seq = (data[1] << 8) | data[2];
    const Bytes payload(input.begin() + 3, input.end());
    const Bytes raw = build_raw_packet(type, seq, payload);
    const Bytes frame = encode_for_tx(raw);
    check(frame.back() == PKT_DELIM);
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) check(frame[i] != PKT_DELIM);
    const auto back = decode_from_rx(std::span<const std::uint8_t>(frame.data(), frame.size() - 1));
    check(back.has_value() && *back == raw);
    const auto pkt = parse_raw_packet(*back);
    check(pkt.has_value() && pkt->pkt_type == type && pkt->seq_id == seq && pkt->payload == payload);
  }
  return 0;
}
