/*
 * Loads one skin background from its attributes, measures it, reloads it later for drawing, and
 * tells whether any of its pixels can show through. The constructor records the size and
 * transparency once. decode reloads the file and accepts it only if its size is unchanged, and
 * release drops the pixels between uses.
 */
#include "skins/background.h"

#include "platform/case_path.h"

namespace tavrel {

using namespace skins;

Background::Background(const std::string& dir, const Attrs& a) {
  const std::string* n = attr(a, "name");
  const std::string* im = attr(a, "image");
  // A missing name or image attribute is an error for the skin file. A missing image file only
  // leaves success false.
  if (n == nullptr) throw SkinError("missing attribute 'name'");
  if (im == nullptr) throw SkinError("missing attribute 'image'");
  success = false;
  name = *n;
  identity.clear();
  rel_image = rel_image_path(*im);
  image = join_image_path(dir, rel_image);
  color = Rgba{0, 0, 0, 255};
  if (const std::string* c = attr(a, "color")) {
    // An unreadable colour keeps opaque black.
    if (auto parsed = parse_color(*c)) color = *parsed;
  }
  if (!case_path::find_ignoring_case(image)) {
    _dbg("Warning - Background image not found: " + image);
    return;
  }
  img = loadImage(image);
  width = img->w;
  height = img->h;
  has_transparency = _detect_transparency(img.get());
  success = true;
}

std::optional<SkinImageFault> Background::decode() {
  SurfacePtr fresh;
  try {
    fresh = loadImage(image);
  } catch (const std::exception& e) {
    return SkinImageFault{"cannot read " + rel_image, e.what()};
  }
  // A size mismatch keeps the previous img, which may already have been released.
  if (fresh->w != width || fresh->h != height) {
    return SkinImageFault{rel_image + " has changed size", changed_size_text(image, fresh->w, fresh->h, width, height)};
  }
  img = std::move(fresh);
  return std::nullopt;
}

bool Background::_detect_transparency(SDL_Surface* img) {
  if (img == nullptr) return false;
  Uint8 alpha_mod = 255;
  SDL_GetSurfaceAlphaMod(img, &alpha_mod);
  // A surface-wide alpha below 255 makes every pixel partly transparent.
  if (alpha_mod < 255) return true;
  const bool keyed = SDL_HasColorKey(img) == SDL_TRUE;
  bool palette_alpha = false;
  if (const SDL_Palette* pal = img->format->palette) {
    for (int i = 0; i < pal->ncolors; ++i) palette_alpha = palette_alpha || pal->colors[i].a < 255;
  }
  // Without an alpha mask, a colour key or a palette entry with alpha, no pixel can be
  // transparent.
  if (img->format->Amask == 0 && !keyed && !palette_alpha) return false;

  // 32-bit pixels with an alpha channel of their own (the usual PNG with alpha) are read
  // as they are, without a converted copy: a pixel is opaque when all its alpha bits are set.
  if (!keyed && img->format->palette == nullptr && img->format->BytesPerPixel == 4) {
    if (SDL_LockSurface(img) != 0) return false;
    const Uint32 amask = img->format->Amask;
    bool found = false;
    for (int row = 0; row < img->h && !found; ++row) {
      const auto* px = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(img->pixels) +
                                                       static_cast<std::size_t>(row) * img->pitch);
      for (int col = 0; col < img->w; ++col) {
        // With Amask 0xFF000000, pixel 0x80FFFFFF leaves 0x80000000, so that pixel is not opaque.
        if ((px[col] & amask) != amask) {
          found = true;
          break;
        }
      }
    }
    SDL_UnlockSurface(img);
    return found;
  }

  // Read through one known format; a colour key becomes alpha 0 there.
  SurfacePtr argb(SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return false;
  // A lock failure answers no transparency.
  if (SDL_LockSurface(argb.get()) != 0) return false;
  bool found = false;
  const auto* base = static_cast<const Uint8*>(argb->pixels);
  for (int row = 0; row < argb->h && !found; ++row) {
    const auto* px = reinterpret_cast<const Uint32*>(base + static_cast<std::size_t>(row) * argb->pitch);
    for (int col = 0; col < argb->w; ++col) {
      // The top byte is alpha in ARGB8888, so any value under 0xFF counts.
      if ((px[col] >> 24) != 0xFF) {
        found = true;
        break;
      }
    }
  }
  SDL_UnlockSurface(argb.get());
  return found;
}

}  // namespace tavrel
