/*
 * Orders serial port names for display. Names are trimmed, blanks are dropped, the rest pass
 * through _is_likely_usable_port and are deduplicated, then split into /dev/ttyUSB<digit> names
 * and everything else. Each group is stably sorted by the natural key that _natural_port_key
 * builds, whose parts compare through NaturalPart::operator<. The USB group comes first in the
 * result.
 */
#include "ui/port_order.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "app/text_util.h"

namespace tavrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool first_group(const std::string& n) {
  static const std::string prefix = "/dev/ttyUSB";
  // A case-sensitive prefix match that needs a digit right after it: /dev/ttyUSB0 qualifies, while
  // /dev/ttyUSB and /dev/ttyUSBx do not.
  return n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0 && is_digit(n[prefix.size()]);
}

bool natural_less(const std::string& a, const std::string& b) {
  return _natural_port_key(a) < _natural_port_key(b);
}

}  // namespace

bool NaturalPart::operator<(const NaturalPart& o) const {
  if (number && o.number) {
    // Values of any length: the shorter digit run (without leading zeros) is the smaller.
    if (text.size() != o.text.size()) return text.size() < o.text.size();
    return text < o.text;
  }
  if (number != o.number) return number;  // never at the same position; keeps a strict order
  return text < o.text;                   // byte order, which is code point order in UTF-8
}

NaturalKey _natural_port_key(const std::string& name) {
  std::string s = name;
  // Lower-casing first gives COM3 and com3 the same key, and stable_sort then keeps them in input
  // order.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  NaturalKey key;
  std::string text;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_digit(s[i])) {
      text += s[i++];
      continue;
    }
    key.push_back(NaturalPart{text, false});
    text.clear();
    std::size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    std::string run = s.substr(i, j - i);
    // Leading zeros are stripped, and an all-zero run becomes empty. So "ttyS007" keys as ["ttys",
    // 7, ""], and "0" equals "00".
    run.erase(0, std::min(run.find_first_not_of('0'), run.size()));
    key.push_back(NaturalPart{run, true});
    i = j;
  }
  key.push_back(NaturalPart{text, false});
  return key;
}

bool _is_likely_usable_port(const std::string&) { return true; }

std::vector<std::string> order_port_names(const std::vector<std::string>& raw) {
  std::vector<std::string> names;
  for (const std::string& r : raw) {
    std::string n = trim_copy(r);
    if (!n.empty()) names.push_back(std::move(n));
  }
  std::vector<std::string> usable;
  std::copy_if(names.begin(), names.end(), std::back_inserter(usable), _is_likely_usable_port);
  // If no name passes the filter, every trimmed name is kept.
  if (usable.empty()) usable = names;
  std::set<std::string> seen;
  std::vector<std::string> usb, rest;
  for (const std::string& n : usable) {
    // Duplicates are exact string matches after trimming, and the first occurrence is kept.
    if (!seen.insert(n).second) continue;
    (first_group(n) ? usb : rest).push_back(n);
  }
  std::stable_sort(usb.begin(), usb.end(), natural_less);
  std::stable_sort(rest.begin(), rest.end(), natural_less);
  usb.insert(usb.end(), rest.begin(), rest.end());
  return usb;
}

}  // namespace tavrel
