#pragma once
// Owning handles for the SDL resources that skins keep: surfaces and fonts.

#include <memory>

#include <SDL.h>
#include <SDL_ttf.h>

namespace tavrel {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Closing a font takes the process-wide font lock (see font_lock.h).
struct FontDeleter {
  void operator()(TTF_Font* f) const noexcept;
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

}  // namespace tavrel
