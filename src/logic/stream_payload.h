#pragma once
// Dispatch of the adapter's stream payloads into the shared state.
//
// A stream payload is one tagged record, an ASCII tag ending in a colon followed by
// binary data: a screen frame (full, run-length or one of fourteen deltas against the
// shadow frame), "cNone:" (no controller), or a controller record ("cGC:", "cWCC:",
// "cN64:", "cNES:", "cSNES:"). The logic thread hands every stream packet to
// process_getdata_response, in arrival order, on its own thread.

#include <cstddef>
#include <functional>
#include <string>

#include "app/shared_state.h"
#include "link/protocol.h"
#include "platform/clock.h"

namespace tavrel {

// The screen size a record is decoded for: `screen_w` and `screen_h`, where a size
// outside 1..1024 (0 included: not reported) stands for the adapter's 128 by 64.
struct ScreenGeometry {
  int w = 128;
  int h = 64;
  std::size_t frame_bytes = 1024;  // (w * h + 7) / 8: one bit per pixel
};
ScreenGeometry screen_geometry(int screen_w, int screen_h);

// Receives a whole debug line (prefix included); the caller decides whether to print it.
using DebugSink = std::function<void(const std::string&)>;

// Decodes one stream payload and stores its outcome in `shared`, each outcome in one
// locked block: an accepted frame goes to both `menu_pixels` and `px_shadow` (one
// immutable frame, so the render thread keeps it without a copy), sets `menu_open` and
// clears `ctrl_packet`; a controller record or "cNone:" sets the controller fields and
// empties the screen. A refused record changes only `dbg_last_getdata_parse`. Every
// payload also sets `dbg_last_getdata_prefix` and `dbg_last_getdata_len`. `clock` gives
// the timestamps. Never throws; never blocks except on `shared.lock`.
void process_getdata_response(SharedState& shared, const protocol::Packet& pkt, Clock& clock,
                              const DebugSink& dbg = {});

}  // namespace tavrel
