#pragma once
// The two readings of a JSON value that settings and dialog state share: whether it counts
// as true, and the whole number it stands for. One rule each, so that a flag or a number
// reads the same wherever it is read, whoever wrote it.

#include <cstdint>
#include <optional>

#include "app/types.h"

namespace tavrel {

// Settings keep their members in file order; dialog state and events do not. Both kinds
// of value are read by the same rules.
using OrderedJson = nlohmann::ordered_json;

// null, false, 0, 0.0 and "" are false; everything else is true, empty lists and maps too.
bool json_truthy(const Json& v);
bool json_truthy(const OrderedJson& v);

// The whole number a value stands for: false and true as 0 and 1, an integer as it is, a
// real truncated toward zero, a text that spells an optionally signed decimal integer
// (white space around it allowed). A number or text beyond the 64-bit range gives the
// nearest limit, never a wrapped value. Nothing for NaN, infinities and any other value.
std::optional<std::int64_t> json_integer(const Json& v);
std::optional<std::int64_t> json_integer(const OrderedJson& v);

// json_integer, or `def` when the value stands for no whole number.
inline std::int64_t json_int(const Json& v, std::int64_t def) { return json_integer(v).value_or(def); }
inline std::int64_t json_int(const OrderedJson& v, std::int64_t def) { return json_integer(v).value_or(def); }

}  // namespace tavrel
