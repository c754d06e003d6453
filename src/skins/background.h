#pragma once
// One background image of a skin.

#include <string>

#include "skins/skin_values.h"

namespace tavrel {

struct Background {
  bool success = false;
  std::string name;
  std::string identity;  // the background's id in settings keys; set when the skin keeps it
  std::string image;  // skin folder joined with rel_image
  std::string rel_image;  // the image attribute with '/' separators
  Rgba color;  // black unless the skin file gives a readable colour
  SurfacePtr img;  // as loaded: not scaled, not converted
  int width = 0, height = 0;
  bool has_transparency = false;

  Background(const std::string& dir, const Attrs& a);

  static bool _detect_transparency(SDL_Surface* img);
};

}  // namespace tavrel
