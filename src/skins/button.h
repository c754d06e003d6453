#pragma once
// A button: an image drawn while its digital input is pressed.

#include "skins/detail.h"

namespace tavrel {

struct Button : ImageElement {
  char value = '\0';  // '1' while pressed

  Button(const std::string& dir, const Attrs& a);
};

}  // namespace tavrel
