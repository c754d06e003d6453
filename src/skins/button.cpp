/*
 * Builds a button element, marked successful only after loading, finishing and scaling.
 */
#include "skins/button.h"

namespace tavrel {

using namespace skins;

Button::Button(const std::string& dir, const Attrs& a) {
  value = '\0';
  if (!_load_named(dir, a, "Button")) return;
  _finish(a);
  _scale();
  success = true;
}

}  // namespace tavrel
