#pragma once
// What one received frame is, and where it goes: legacy controller data and legacy text
// into SharedState, V2 packets into the PacketBuffer, anything else counted as an error.
// The tests run in a fixed order (legacy controller, legacy Wii, legacy text, V2) and the
// first that accepts the frame decides.

#include <cstdint>
#include <span>

#include "app/shared_state.h"
#include "link/packet_buffer.h"

namespace tavrel {

enum class FrameKind {
  legacy_ctrl,
  legacy_wii,
  legacy_text,
  v2_packet,
  unrecognized,
};

// Runs on the serial thread. Every outcome writes its SharedState fields in one locked
// block; the packet buffer is pushed before that lock is taken. Legacy data that arrives
// while the device is in V2 command mode is only counted and flagged.
FrameKind classify_frame(std::span<const std::uint8_t> frame, SharedState& shared,
                         PacketBuffer& rx_pkt_buf);

}  // namespace tavrel
