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
  // As loaded: not scaled, not converted. A skin keeps it only while it is drawn over
  // this background (Skin::prepare_images); the size and transparency stay known.
  SurfacePtr img;
  int width = 0, height = 0;
  bool has_transparency = false;

  // Loads the image, which checks that it can be read and measures it.
  Background(const std::string& dir, const Attrs& a);

  // Loads the image again; throws SkinError when it cannot be read any more or its size
  // is no longer the one measured at construction.
  void decode();
  void release() { img.reset(); }

  static bool _detect_transparency(SDL_Surface* img);
};

}  // namespace tavrel
