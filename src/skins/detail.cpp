/*
 * Loads element images from a skin folder, reads their name, position, drawn size and background
 * filters, and scales them to the drawn size in one 32-bit pixel format. At construction _load,
 * _load_named, _finish and _scale run in that order, as Detail shows. Later, decode repeats the
 * load and the scale, refusing an image whose size has changed.
 */
#include "skins/detail.h"

#include <SDL2_rotozoom.h>

#include "platform/case_path.h"

namespace tavrel {

using namespace skins;

namespace {

// Empty pieces are kept: "a;;b" gives a, an empty piece and b, and "a;" gives a and an empty
// piece.
std::vector<std::string> split_semicolons(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = text.find(';', start);
    out.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

// Nearest-neighbour scale, for when the filtered one cannot be made.
SurfacePtr scale_nearest(SDL_Surface* src, int w, int h) {
  SurfacePtr dst(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!dst) throw SkinError(SDL_GetError());
  // With blending off on the source, the blit copies alpha instead of blending onto the fresh
  // surface; blending is set back before a failure throws.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_Rect r{0, 0, w, h};
  const int rc = SDL_BlitScaled(src, nullptr, dst.get(), &r);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  if (rc != 0) throw SkinError(SDL_GetError());
  return dst;
}

}  // namespace

bool ImageElement::enabled(std::string_view bg) const {
  // A target list, when given, decides alone and the ignore list is not consulted; names compare
  // exactly, letter case included.
  if (targets) {
    for (const auto& t : *targets) {
      if (t == bg) return true;
    }
    return false;
  }
  for (const auto& i : ignores) {
    if (i == bg) return false;
  }
  return true;
}

bool ImageElement::_load(const std::string& dir, const Attrs& a, std::string_view kind) {
  success = false;
  const std::string* image_attr = attr(a, "image");
  if (image_attr == nullptr) throw SkinError("missing attribute 'image'");
  const std::string path = join_image_path(dir, rel_image_path(*image_attr));
  // A missing file gives a warning and false, not a throw, so the reader skips the element. Width
  // and height start at the file's own size.
  if (!case_path::find_ignoring_case(path)) {
    _dbg(std::string("Warning - ") + std::string(kind) + " image not found: " + path);
    return false;
  }
  image = path;
  img = loadImage(path);
  width = image_w = img->w;
  height = image_h = img->h;
  return true;
}

bool ImageElement::_load_named(const std::string& dir, const Attrs& a, std::string_view kind) {
  if (!_load(dir, a, kind)) return false;
  if (attr(a, "name") == nullptr || !_has_int(a, "x") || !_has_int(a, "y")) return false;
  name = *attr(a, "name");
  _read_int(a, "x", x);
  _read_int(a, "y", y);
  return true;
}

bool ImageElement::_has_int(const Attrs& a, std::string_view key) {
  const std::string* v = attr(a, key);
  return v != nullptr && _isint(*v);
}

bool ImageElement::_read_int(const Attrs& a, std::string_view key, int& out) {
  const std::string* v = attr(a, key);
  if (v == nullptr || !_isint(*v)) return false;
  out = _toint(*v);
  return true;
}

void ImageElement::_read_filters(const Attrs& a) {
  // Both lists are reset first, so a second call never keeps old ones.
  if (const std::string* t = attr_nonempty(a, "target")) targets = split_semicolons(*t);
  else targets.reset();
  ignores.clear();
  if (const std::string* i = attr_nonempty(a, "ignore")) ignores = split_semicolons(*i);
}

void ImageElement::_finish(const Attrs& a) {
  // A missing or non-integer override keeps the file's own size.
  _read_int(a, "width", width);
  _read_int(a, "height", height);
  _read_filters(a);
}

void ImageElement::decode() {
  SurfacePtr fresh = loadImage(image);
  if (fresh->w != image_w || fresh->h != image_h) {
    throw SkinError(changed_size_text(image, fresh->w, fresh->h, image_w, image_h));
  }
  img = std::move(fresh);
  _scale();
}

void ImageElement::_scale() {
  if (!image_size_allowed(width, height)) {
    throw SkinError("image size out of range: " + std::to_string(width) + "x" + std::to_string(height));
  }
  // One pixel format for every element image: colour keys become alpha, and the
  // filtered scale and the blits all see 32-bit pixels.
  SurfacePtr src(SDL_ConvertSurfaceFormat(img.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!src) throw SkinError(SDL_GetError());
  SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND);
  // The factors are drawn size over source size; for example, 100x50 drawn at 200x50 gives 2.0 and
  // 1.0. When rounding makes the result miss the drawn size, the nearest-neighbour scale is used
  // instead.
  SurfacePtr scaled(zoomSurface(src.get(), static_cast<double>(width) / src->w, static_cast<double>(height) / src->h,
                                SMOOTHING_ON));
  if (!scaled || scaled->w != width || scaled->h != height) scaled = scale_nearest(src.get(), width, height);
  SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_BLEND);
  img = std::move(scaled);
}

Detail::Detail(const std::string& dir, const Attrs& a) {
  if (!_load_named(dir, a, "Detail")) return;
  _finish(a);
  _scale();
  success = true;
}

}  // namespace tavrel
