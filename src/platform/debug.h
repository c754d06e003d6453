#pragma once
// Debug lines on standard output. Each line is written whole with one call, so lines
// from several threads never interleave.

#include <sstream>
#include <string>
#include <string_view>

namespace tavrel {

void write_debug_line(std::string_view line);

// Joins the values with one blank, as the modules' _dbg functions print them.
template <typename... Args>
std::string debug_join(const Args&... args) {
  std::ostringstream out;
  bool first = true;
  ((out << (first ? "" : " ") << args, first = false), ...);
  return out.str();
}

}  // namespace tavrel
