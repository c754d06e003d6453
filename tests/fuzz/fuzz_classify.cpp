// Frame classification and the legacy decoders on arbitrary line data: the input is cut
// at 0x0A like the serial thread cuts it, and every frame is classified.

#include <cstddef>
#include <cstdint>
#include <span>

#include "app/shared_state.h"
#include "link/frame_classifier.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"

using namespace tavrel;
using namespace tavrel::protocol;

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}

void decoders(std::span<const std::uint8_t> frame) {
  if (auto type = detect_legacy_ctrl(frame)) {
    check(legacy_ctrl_to_list(frame).size() == frame.size());
    check(static_cast<std::size_t>(expected_ctrl_bytes(*type)) * 8 == frame.size());
  }
  if (auto wii = legacy_wii_to_type_and_list(frame)) {
    check(detect_legacy_wii_packet(frame));
    check(wii->first == "classiccontroller" && wii->second.size() == 64);
    check(wii->second[55] == '1');  // bit 0 of byte 6 is always set
  }
  detect_legacy_ascii(frame);
  check(binary_ctrl_to_list(frame).size() == frame.size() * 8);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PacketBuffer buf;
  SharedState shared;
  if (size == 0) return 0;
  // The first byte picks the device mode, which changes what legacy frames do.
  shared.normal_mode = data[0] & 1;
  shared.device_supports_cmds = data[0] & 2;
  const std::span<const std::uint8_t> line(data + 1, size - 1);

  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != PKT_DELIM) continue;
    const auto frame = line.subspan(start, i - start);
    start = i + 1;
    decoders(frame);
    if (frame.empty()) continue;
    const FrameKind kind = classify_frame(frame, shared, buf);
    if (kind == FrameKind::legacy_ctrl || kind == FrameKind::legacy_wii)
      check(shared.dbg_legacy_ctrl > 0);
  }
  while (buf.pop_next_stream()) {
  }
  return 0;
}
