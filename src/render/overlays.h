#pragma once
// Texts and geometry of the progress overlay, apart from the drawing.

#include <SDL.h>

#include <string>

#include "app/types.h"
#include "render/text.h"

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

// The toast box's margin around its text, on every side.
inline constexpr int TOAST_MARGIN = 8;

// The toast of a skin that cannot be shown: "Could not show the skin ", its name, ": " and
// why (which names the file within the skin folder). Fitted to max_w: the name is
// shortened first, then why, each on whole code points and marked with "...".
std::string dropped_skin_toast(const TextWidthFn& width, const std::string& skin_name, const std::string& why,
                               int max_w);

}  // namespace tavrel
