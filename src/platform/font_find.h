#pragma once
// Finds installed fonts by family name through fontconfig, for the skins' counter
// labels, which name their font as a family ("Arial", "Segoe UI, Tahoma").

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

struct FontFile {
  std::string path;
  int index = 0;  // face index inside a font collection
};

// The regular face (neither bold nor italic, or the nearest to it) of the first
// installed family in the comma-separated list that matches; names match after
// lower-casing and dropping everything but letters and digits.
std::optional<FontFile> find_font_family(std::string_view families);

// The system's default sans-serif face, regular style.
std::optional<FontFile> default_font_file();

}  // namespace tavrel
