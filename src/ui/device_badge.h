#pragma once
// What the "Connected Device Details" panel says about the adapter, worked out from the
// shared state's fields apart from any drawing: the texts of its lines and the tiles of
// its two icon strips with their tooltips. The panel's drawing (device_badge.cpp) lays
// them out.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/device_icons.h"

namespace tavrel {

// The shared state's fields the panel reads, texts trimmed, and the clock reading of the
// frame.
struct DevicePanelFacts {
  std::string name, version, input_types, output_types, ctrl_type;
  std::int64_t connected_since_ns = 0;  // 0: not connected
  std::int64_t last_stream_pkt_ns = 0;  // 0: never
  std::int64_t now_ns = 0;
};

struct DevicePanelContent {
  std::string device_name;    // the name, or "Unknown Adapter"
  std::string firmware;       // "FW " and the version, or "FW ?"
  std::string current_input;  // "Current Input: " and the streaming controller's key, or "---"
  std::string connected_for;  // "Connected For: " and the time since the connection
  std::string active_input_key;  // "" while nothing streams
  std::vector<IconStripEntry> controllers;
  TooltipMap controller_tips;
  std::vector<IconStripEntry> consoles;
  TooltipMap console_tips;
};

DevicePanelContent device_panel_content(const DevicePanelFacts& facts);

}  // namespace tavrel
