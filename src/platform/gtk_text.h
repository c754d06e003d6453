#pragma once
// Text helpers that need the Unicode tables of GLib (which comes with GTK).

#include <string>
#include <string_view>

namespace tavrel {

// Lower-cases UTF-8 text by the Unicode rules (as a case-insensitive path compare needs);
// text that is not valid UTF-8 is lower-cased in its ASCII letters only.
std::string fold_case(std::string_view utf8);

}  // namespace tavrel
