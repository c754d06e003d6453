#pragma once
// How deep JSON from outside the program (the settings file, the update manifest) may
// nest. The JSON library copies nested values recursively (an ordered object's members
// are copied whenever their list grows), so a document of many thousand brackets would
// overflow the stack while it is parsed. Real files nest a few levels.

#include <stdexcept>
#include <string>

namespace tavrel {

inline constexpr int MAX_JSON_DEPTH = 100;

struct JsonTooDeep : std::runtime_error {
  JsonTooDeep() : std::runtime_error("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels") {}
};

// A parser callback for nlohmann's parse(): throws JsonTooDeep at the first value nested
// deeper than MAX_JSON_DEPTH, before the parser has built it.
inline constexpr auto refuse_deep_json = [](int depth, auto /*event*/, auto& /*parsed*/) {
  if (depth > MAX_JSON_DEPTH) throw JsonTooDeep();
  return true;
};

}  // namespace tavrel
