#pragma once
// The two small text formats the adapter speaks besides its stream.
//
// Menu button combination ("GetMenuCombo" answer, "SetMenuCombo" parameter):
//   pairs joined by ','; a pair is  key ':' names  with the button names written one after
//   another and nothing between them, e.g. "N64:ABC-upC-downLR,GC:AXYLR". The key is
//   everything before the pair's first ':'. Any text outside this grammar is rejected
//   whole: no partial map.
//
// Type counts ("GetInputTypes" / "GetOutputTypes" answers):
//   tokens joined by ','; a token is  KEY  or  KEY ':' count, blanks allowed around both,
//   any case, a missing or unreadable count meaning 1, e.g. "N64:1,GC:2,WCC". Parsing never
//   fails; the formatted form is always KEY:count with N64, GC, WCC first.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/types.h"

namespace tavrel {

// Type key (upper case, never empty) to count (never negative).
using TypeCounts = std::map<std::string, std::int64_t>;

std::optional<MenuCombo> _parse_menu_combo_payload(std::string_view payload_str);
std::string _format_menu_combo_payload(const MenuCombo& combo_dict);

TypeCounts _parse_type_counts(std::string_view text);
std::string _format_type_counts(const TypeCounts& counts);

// The combination as a JSON object (key to list of names), for debug lines and events.
Json menu_combo_to_json(const MenuCombo& combo);
// A JSON object of key to list of texts; no value for any other shape.
std::optional<MenuCombo> menu_combo_from_json(const Json& value);

}  // namespace tavrel
