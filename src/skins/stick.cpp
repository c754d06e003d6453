/*
 * Builds a stick from its XML attributes. After the image loads, both axis names, positions and
 * travel ranges must be present, with positions and ranges integer, else construction returns
 * before success is set.
 */
#include "skins/stick.h"

namespace tavrel {

using namespace skins;

namespace {

// A missing or empty attribute reads as false.
bool read_flag(const Attrs& a, std::string_view key) {
  const std::string* v = attr_nonempty(a, key);
  return v != nullptr && _tobool(*v);
}

}  // namespace

Stick::Stick(const std::string& dir, const Attrs& a) {
  xvalue = yvalue = 0;
  if (!_load(dir, a, "Stick")) return;
  for (const char* key : {"xname", "yname", "x", "y", "xrange", "yrange"}) {
    if (attr(a, key) == nullptr) return;
  }
  for (const char* key : {"x", "y", "xrange", "yrange"}) {
    if (!_has_int(a, key)) return;
  }
  _read_int(a, "x", x);
  _read_int(a, "y", y);
  _read_int(a, "xrange", xrange);
  _read_int(a, "yrange", yrange);
  xname = *attr(a, "xname");
  yname = *attr(a, "yname");
  _finish(a);
  xreverse = read_flag(a, "xreverse");
  yreverse = read_flag(a, "yreverse");
  _scale();
  success = true;
}

}  // namespace tavrel
