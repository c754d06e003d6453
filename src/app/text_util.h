#pragma once
// Small text helpers for values read from files written by people or older versions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// White space as the first version's files were trimmed: ASCII blanks and controls
// \t \n \v \f \r and the separators 0x1C..0x1F.
bool is_trim_space(char c);
std::string_view trim_view(std::string_view s);
std::string trim_copy(std::string_view s);

// An optionally signed decimal integer with white space around it ("+4", " -3 ").
// Values beyond 64 bits give nullopt, or the nearest limit when `saturate` is set.
std::optional<std::int64_t> parse_int_text(std::string_view text, bool saturate = false);

// ASCII letters to lower case; other bytes unchanged.
std::string ascii_lower(std::string_view s);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view s);

}  // namespace tavrel
