#pragma once
// Image elements of a skin: the fields every image kind shares, and the detail, a
// fixed image drawn on the backgrounds its filter allows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skins/skin_values.h"

namespace tavrel {

struct ImageElement {
  bool success = false;
  // Scaled to width x height. A skin keeps it only while it is drawn over a background
  // that shows this element (Skin::prepare_images).
  SurfacePtr img;
  std::string image;  // the image file: the skin folder joined with the image attribute
  int width = 0, height = 0;  // drawn size, pixels
  int image_w = 0, image_h = 0;  // the image file's own size, measured at load, pixels
  std::string name;  // input name as written in the skin file
  int x = 0, y = 0;  // top-left corner on the background, pixels
  std::optional<std::vector<std::string>> targets;  // nothing: no target list given
  std::vector<std::string> ignores;

  bool enabled(std::string_view bg) const;

  // Loads and scales the image again, as construction did; throws SkinError when it
  // cannot be read any more or no longer has the size measured at load (a replaced
  // image is not stretched to the old one's place).
  void decode();
  void release() { img.reset(); }

 protected:
  ImageElement() = default;
  // Looks up and loads the image (false with the kind's warning when nothing is at
  // the path); throws SkinError when it cannot be loaded.
  bool _load(const std::string& dir, const Attrs& a, std::string_view kind);
  // _load, then `name` and the integer texts `x` and `y`, for the kinds bound to one
  // input by `name`. False when the element is not kept (no message but _load's).
  bool _load_named(const std::string& dir, const Attrs& a, std::string_view kind);
  // Present and an integer text.
  static bool _has_int(const Attrs& a, std::string_view key);
  // Reads `key` as an integer text into out; false when absent or no integer text.
  static bool _read_int(const Attrs& a, std::string_view key, int& out);
  // width/height overrides, target and ignore lists, then the scale.
  void _finish(const Attrs& a);
  void _read_filters(const Attrs& a);
  void _scale();
};

struct Detail : ImageElement {
  Detail(const std::string& dir, const Attrs& a);
};

}  // namespace tavrel
