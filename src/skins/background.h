#pragma once
// One background image of a skin.

#include <optional>
#include <string>

#include "skins/skin_values.h"

namespace tavrel {

// Why a background that loaded could not be decoded again to be shown.
struct SkinImageFault {
  std::string summary;  // short enough for a toast: names the file within the skin folder
  std::string detail;   // the loader's description, with the file's full path
};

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

  // Loads the image again; the fault when it cannot be read any more or its size is no
  // longer the one measured at construction (nothing is kept then).
  std::optional<SkinImageFault> decode();
  void release() { img.reset(); }

  static bool _detect_transparency(SDL_Surface* img);
};

}  // namespace tavrel
