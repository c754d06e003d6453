#pragma once
// Reading the values that events and settings carry. Events come from other threads and
// settings from a file a user may have edited, so every reader here accepts a value of an
// unexpected shape and answers with a neutral result instead of throwing.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/json_value.h"
#include "app/types.h"

namespace tavrel {

// The value at position i of an argument list, or null.
template <typename J>
J arg_at(const J& args, std::size_t i) {
  if (args.is_array() && i < args.size()) return args[i];
  return J();
}

// A text value as it is; numbers and booleans in their text form; anything else "".
template <typename J>
std::string value_text(const J& v) {
  if (v.is_string()) return v.template get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.template get<std::int64_t>());
  if (v.is_number() || v.is_boolean()) return v.dump();
  return {};
}

// An integer value by the one rule of app/json_value.h (booleans, integers, reals
// truncated, texts spelling an integer). No value otherwise or when it does not fit an int.
template <typename J>
std::optional<int> value_int(const J& v) {
  const std::optional<std::int64_t> n = json_integer(v);
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*n);
}

// Bytes carried as a text (its bytes) or as a list of integers 0..255; no value otherwise.
template <typename J>
std::optional<Bytes> value_bytes(const J& v) {
  if (v.is_string()) {
    const auto s = v.template get<std::string>();
    return Bytes(s.begin(), s.end());
  }
  if (v.is_binary()) return Bytes(v.get_binary().begin(), v.get_binary().end());
  if (!v.is_array()) return std::nullopt;
  Bytes out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_number_integer()) return std::nullopt;
    const auto n = e.template get<std::int64_t>();
    if (n < 0 || n > 255) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

// The entries of a list as texts; an empty list for anything that is not a list.
template <typename J>
std::vector<std::string> string_list(const J& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& e : v) out.push_back(value_text(e));
  return out;
}

// Three integers, or no value when v is not a list of exactly three convertible values.
template <typename J>
std::optional<Rgb> value_rgb(const J& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto n = value_int(v[i]);
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

}  // namespace tavrel
