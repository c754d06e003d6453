/*
 * Builds an analog bar from skin attributes. It succeeds only when the base image loads, name,
 * direction and integer x and y are present, and direction is one of four words.
 */
#include "skins/analog.h"

namespace tavrel {

using namespace skins;

Analog::Analog(const std::string& dir, const Attrs& a) {
  value = 0;
  if (!_load(dir, a, "Analog")) return;
  if (attr(a, "name") == nullptr || attr(a, "direction") == nullptr) return;
  if (!_has_int(a, "x") || !_has_int(a, "y")) return;
  const std::string& d = *attr(a, "direction");
  if (d != "left" && d != "right" && d != "up" && d != "down") return;
  name = *attr(a, "name");
  _read_int(a, "x", x);
  _read_int(a, "y", y);
  direction = d;
  _read_int(a, "width", width);
  _read_int(a, "height", height);
  const std::string* r = attr_nonempty(a, "reverse");
  // Reverse is false when the attribute is missing or empty.
  reverse = r != nullptr && _tobool(*r);
  _read_filters(a);
  _scale();
  success = true;
}

}  // namespace tavrel
