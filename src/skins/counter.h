#pragma once
// A press counter: a text label counting the presses of one input. A press that is
// reported both digitally and as an analog level counts once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skins/skin_values.h"

namespace tavrel {

struct Counter {
  bool success = false;
  int value = 0;  // presses counted
  bool pressed = false;
  bool pressed_analog = false;
  SurfacePtr surface;  // the rendered label, or nothing
  std::string name;
  int x = 0, y = 0;
  int size = 12;  // points
  std::string font = "Arial";
  Rgba color;
  std::string prefix, suffix;
  bool antialias = true;
  // The label font is open only while the skin is on show (Skin::prepare_images);
  // without it the count goes on and no label is rendered. The font file's bytes stay,
  // shared by every counter that uses that file.
  std::string _font_path;
  int _font_index = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> _font_data;  // the font file, kept for label_font
  FontPtr label_font;
  std::optional<int> threshold;  // analog level that counts as a press

  explicit Counter(const Attrs& a);

  // Opens the label font again and renders the label; throws SkinError when the font
  // cannot be opened.
  void decode();
  void release();

  void updateSurface();
  void setPressed();
  void setReleased();
  void setPressedAnalog();
  void setReleasedAnalog();
  void reset();

 private:
  void _press(bool& held, bool other_held);
  void _open_font();
};

}  // namespace tavrel
