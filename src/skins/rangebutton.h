#pragma once
// A range button: an image drawn while an axis or trigger value lies in a range.

#include <optional>

#include "skins/detail.h"

namespace tavrel {

struct Rangebutton : ImageElement {
  int value = 0;  // raw axis (-128..127) or trigger (0..255) value
  std::optional<double> _from, to;  // bounds in units of 128, inclusive

  Rangebutton(const std::string& dir, const Attrs& a);
  bool pressed() const;
};

}  // namespace tavrel
