#pragma once
// Small records that travel between the program's threads.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrel {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// An RGB colour, each component 0..255.
using Rgb = std::array<int, 3>;

// Controller data, one entry per bit, most significant bit of each byte first:
// '1' for a set bit and '\0' for a clear one.
using CtrlBits = std::string;

// A toast: text, colour and the monotonic time (ns) at which it expires.
struct StatusMessage {
  std::string text;
  Rgb color{255, 255, 255};
  std::int64_t expiry_ns = 0;
};

// Progress of a Controller Pak transfer or a firmware update.
struct ProgressInfo {
  std::string label;
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool error = false;
};

// An item of ui_event_queue: the event kind and its arguments (a JSON array; byte
// arguments are arrays of integers 0..255).
struct UiEvent {
  std::string kind;
  Json args = Json::array();
};

// An item of ui_main_queue: a dialog operation for the main thread and its payload.
struct UiMainOp {
  std::string op;
  std::optional<Json> payload;
};

// The adapter's menu button combination: controller key ("GC", "N64", "WCC") to
// button names, both in the order the adapter gave them.
using MenuCombo = std::vector<std::pair<std::string, std::vector<std::string>>>;

}  // namespace tavrel
