/*
 * Reads and writes the two adapter text formats and converts menu combinations to and from JSON.
 * Both parsers cut the text with a local split that keeps empty pieces, so stray commas matter:
 * the menu-combo parser rejects them, the type-count parser skips them. Menu-combo names are
 * matched greedily against _ALL_BUTTON_NAMES. Type counts end up under upper-case keys, with
 * negative counts clamped to zero and repeated keys summed without overflowing.
 */
#include "logic/device_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "app/constants.h"

namespace tavrel {

namespace {

// A fixed set of ASCII blanks, so stripping does not depend on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Empty pieces are kept: "a,,b" gives "a", "", "b", and an empty input gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// A decimal integer with an optional sign and nothing else; no value when it does not
// fit (such a count is read as 1, like any other count that is not an integer).
std::optional<std::int64_t> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars itself accepts a leading '-', so this check requires a digit right after the one
  // optional sign; "+-5" and "--5" are rejected.
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value beyond the int64 range makes from_chars fail, so no value is returned and the caller
  // falls back to 1.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

std::optional<MenuCombo> _parse_menu_combo_payload(std::string_view payload_str) {
  MenuCombo out;
  // An empty payload or a trailing comma yields an empty pair with no ':', which rejects the whole
  // text.
  for (std::string_view pair : split(payload_str, ',')) {
    const std::size_t colon = pair.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string key(pair.substr(0, colon));
    std::string_view rest = pair.substr(colon + 1);
    std::vector<std::string> names;
    while (!rest.empty()) {
      // The first name in _ALL_BUTTON_NAMES order that prefixes the remaining text wins, so that
      // order settles names that begin with another name. A key with nothing after its ':' gets an
      // empty list.
      const auto it = std::find_if(_ALL_BUTTON_NAMES.begin(), _ALL_BUTTON_NAMES.end(),
                                   [&](std::string_view name) { return rest.starts_with(name); });
      if (it == _ALL_BUTTON_NAMES.end()) return std::nullopt;
      names.emplace_back(*it);
      rest.remove_prefix(it->size());
    }
    // A repeated key replaces the earlier names but keeps the earlier position.
    const auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == key; });
    if (same != out.end())
      same->second = std::move(names);
    else
      out.emplace_back(std::move(key), std::move(names));
  }
  return out;
}

std::string _format_menu_combo_payload(const MenuCombo& combo_dict) {
  std::vector<const MenuCombo::value_type*> entries;
  for (const auto& e : combo_dict) entries.push_back(&e);
  // Keys are sorted by character code; stable, so equal keys keep their input order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string out;
  for (const auto* e : entries) {
    if (!out.empty()) out += ',';
    out += e->first;
    out += ':';
    for (const auto& name : e->second) out += name;
  }
  return out;
}

TypeCounts _parse_type_counts(std::string_view text) {
  TypeCounts out;
  for (std::string_view raw : split(text, ',')) {
    const std::string_view token = strip(raw);
    if (token.empty()) continue;
    std::string key;
    std::int64_t count = 1;
    const std::size_t colon = token.find(':');
    if (colon != std::string_view::npos) {
      key = upper_ascii(strip(token.substr(0, colon)));
      const std::string_view count_text = strip(token.substr(colon + 1));
      // Both an empty count and an unreadable one stay 1: "GC:x" counts 1, while "GC:-3" parses to
      // -3 and is clamped to 0 below.
      if (!count_text.empty()) count = parse_decimal(count_text).value_or(1);
    } else {
      key = upper_ascii(token);
    }
    // A token such as ":5" has an empty key and is skipped.
    if (key.empty()) continue;
    count = std::max<std::int64_t>(count, 0);
    // Repeated keys add up: "gc:2, GC" gives GC 3. The sum stops at the int64 maximum instead of
    // wrapping.
    std::int64_t& slot = out[key];
    slot = (slot > std::numeric_limits<std::int64_t>::max() - count)
               ? std::numeric_limits<std::int64_t>::max()
               : slot + count;
  }
  return out;
}

std::string _format_type_counts(const TypeCounts& counts) {
  // These keys are written first, in this order, when present; every other key follows in map
  // order.
  static constexpr std::string_view FIRST[] = {"N64", "GC", "WCC"};
  std::string out;
  auto write = [&out](const std::string& key, std::int64_t n) {
    if (!out.empty()) out += ',';
    out += key + ':' + std::to_string(n);
  };
  for (std::string_view k : FIRST) {
    const auto it = counts.find(std::string(k));
    if (it != counts.end()) write(it->first, it->second);
  }
  for (const auto& [k, n] : counts)  // std::map: ascending character-code order
    if (std::find(std::begin(FIRST), std::end(FIRST), k) == std::end(FIRST)) write(k, n);
  return out;
}

Json menu_combo_to_json(const MenuCombo& combo) {
  Json out = Json::object();
  // Entries that share a key write the same JSON member, so the later list is the one kept.
  for (const auto& [k, names] : combo) out[k] = names;
  return out;
}

std::optional<MenuCombo> menu_combo_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  MenuCombo out;
  for (const auto& [k, names] : value.items()) {
    // Any member that is not an array, or any element that is not a string, rejects the whole
    // object.
    if (!names.is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& n : names) {
      if (!n.is_string()) return std::nullopt;
      list.push_back(n.get<std::string>());
    }
    out.emplace_back(k, std::move(list));
  }
  return out;
}

}  // namespace tavrel
