#include "skins/button.h"

namespace tavrel {

using namespace skins;

Button::Button(const std::string& dir, const Attrs& a) {
  value = '\0';
  if (!_load(dir, a, "Button")) return;
  if (attr(a, "name") == nullptr || !_has_int(a, "x") || !_has_int(a, "y")) return;
  name = *attr(a, "name");
  _read_int(a, "x", x);
  _read_int(a, "y", y);
  _finish(a);
  _scale();
  success = true;
}

}  // namespace tavrel
