/*
 * Both readings are written once as templates over the value type, so the Json and OrderedJson
 * overloads follow the same switch.
 */
#include "app/json_value.h"

#include <cmath>
#include <limits>

#include "app/text_util.h"

namespace tavrel {

namespace {

template <class J>
bool truthy(const J& v) {
  switch (v.type()) {
    case J::value_t::null: return false;
    case J::value_t::boolean: return v.template get<bool>();
    case J::value_t::number_integer: return v.template get<std::int64_t>() != 0;
    case J::value_t::number_unsigned: return v.template get<std::uint64_t>() != 0;
    case J::value_t::number_float: return v.template get<double>() != 0.0;
    case J::value_t::string: return !v.template get_ref<const std::string&>().empty();
    // Lists, maps and any other type land here: true even when empty.
    default: return true;
  }
}

template <class J>
std::optional<std::int64_t> integer(const J& v) {
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
  switch (v.type()) {
    case J::value_t::boolean: return v.template get<bool>() ? 1 : 0;
    case J::value_t::number_integer: return v.template get<std::int64_t>();
    case J::value_t::number_unsigned: {
      const std::uint64_t u = v.template get<std::uint64_t>();
      // An unsigned value above the signed range clamps: 18446744073709551615 gives
      // 9223372036854775807.
      return u > static_cast<std::uint64_t>(MAX) ? MAX : static_cast<std::int64_t>(u);
    }
    case J::value_t::number_float: {
      const double d = v.template get<double>();
      if (!std::isfinite(d)) return std::nullopt;
      // 2^63 is the first double past the range; every double below it converts exactly.
      if (d >= 9223372036854775808.0) return MAX;
      // -2^63 itself is exactly the minimum and falls through to the cast; only values below it
      // clamp.
      if (d < -9223372036854775808.0) return MIN;
      // Truncation toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<std::int64_t>(std::trunc(d));
    }
    case J::value_t::string: return parse_int_text(v.template get_ref<const std::string&>(), true);
    // Null, lists and maps reach this case and give nothing.
    default: return std::nullopt;
  }
}

}  // namespace

bool json_truthy(const Json& v) { return truthy(v); }
bool json_truthy(const OrderedJson& v) { return truthy(v); }
std::optional<std::int64_t> json_integer(const Json& v) { return integer(v); }
std::optional<std::int64_t> json_integer(const OrderedJson& v) { return integer(v); }

}  // namespace tavrel
