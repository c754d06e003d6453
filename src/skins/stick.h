#pragma once
// A stick: an image moved by two axes.

#include "skins/detail.h"

namespace tavrel {

struct Stick : ImageElement {
  int xvalue = 0, yvalue = 0;  // -128..127
  std::string xname, yname;
  int xrange = 0, yrange = 0;  // pixels of travel at full deflection
  bool xreverse = false, yreverse = false;

  Stick(const std::string& dir, const Attrs& a);
};

}  // namespace tavrel
