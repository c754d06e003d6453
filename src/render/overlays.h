#pragma once
// Texts and geometry of the progress overlay, apart from the drawing.

#include <SDL.h>

#include <string>

#include "app/types.h"

namespace tavrel {

// A label naming "flash", "firmware" or "bootloader", in any letter case, marks a
// firmware operation.
bool is_firmware_operation(const std::string& label);

struct ProgressLayout {
  SDL_Rect bar;      // the bar background
  int fill_w = 0;    // width of the fill; may exceed the bar, 0 draws none
  double pct = 0.0;  // done / total; 0 when total is not positive
  std::string status_line;
  std::string percent_text;
  bool is_fw = false;
};

ProgressLayout progress_layout(const ProgressInfo& info, int gui_w, int gui_h);

}  // namespace tavrel
