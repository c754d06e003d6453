#pragma once
// The order of the port selector's list: /dev/ttyUSB<digit> names first, then the rest,
// each group in natural order (digit runs compare by value, so COM3 before COM10).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tavrel {

// Text parts and digit runs, alternating, beginning and ending with a (maybe empty) text.
// Digit runs too long for 64 bits compare by their digits without leading zeros.
struct NaturalPart {
  std::string text;    // a text part, or the digit run without leading zeros
  bool number = false;
  bool operator<(const NaturalPart& o) const;
  bool operator==(const NaturalPart& o) const = default;
};
using NaturalKey = std::vector<NaturalPart>;

NaturalKey _natural_port_key(const std::string& name);
bool _is_likely_usable_port(const std::string& device);
// Trimmed, blanks dropped, duplicates removed, in display order.
std::vector<std::string> order_port_names(const std::vector<std::string>& raw);

}  // namespace tavrel
