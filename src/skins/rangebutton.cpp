/*
 * An image shown while an axis or trigger value lies between optional bounds, given in units of
 * 128.
 */
#include "skins/rangebutton.h"

namespace tavrel {

using namespace skins;

namespace {

std::optional<double> read_bound(const Attrs& a, std::string_view key) {
  const std::string* v = attr_nonempty(a, key);
  if (v == nullptr || !_isfloat(*v)) return std::nullopt;
  return _tofloat(*v);
}

}  // namespace

Rangebutton::Rangebutton(const std::string& dir, const Attrs& a) {
  value = 0;
  if (!_load_named(dir, a, "Rangebutton")) return;
  _finish(a);
  _from = read_bound(a, "from");
  to = read_bound(a, "to");
  _scale();
  success = true;
}

bool Rangebutton::pressed() const {
  // With no bounds, the button is never pressed. With one bound, the range is open on the other
  // side; for example, from 0.5 means 64 and up.
  if (!_from && !to) return false;
  const double v = value;
  if (!_from) return v <= *to * 128.0;
  if (!to) return v >= *_from * 128.0;
  return *_from * 128.0 <= v && v <= *to * 128.0;
}

}  // namespace tavrel
