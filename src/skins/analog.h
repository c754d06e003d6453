#pragma once
// An analog bar: an image revealed in proportion to a value from 0 to 255.

#include "skins/detail.h"

namespace tavrel {

struct Analog : ImageElement {
  int value = 0;  // 0..255
  std::string direction;  // "left", "right", "up" or "down"
  bool reverse = false;

  Analog(const std::string& dir, const Attrs& a);
};

}  // namespace tavrel
