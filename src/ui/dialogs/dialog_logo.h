#pragma once
// The logo image "images/NewIconAlpha.png", shared by the first-run wizard and the About
// dialog: read at most once per run (also after a failure), then kept with per-pixel alpha,
// together with the About dialog's copy scaled to its box.

#include <SDL.h>

#include <optional>
#include <utility>

#include "skins/sdl_handles.h"

namespace tavrel {

struct UiContext;

struct DialogLogo {
  bool tried = false;          // _about_logo_raw exists
  SurfacePtr raw;              // _about_logo_raw: null when reading failed
  std::optional<std::pair<int, int>> key;  // _about_logo_key
  SurfacePtr scaled;           // _about_logo
};

// The raw logo, loading it on first use; null when it cannot be read.
SDL_Surface* _about_logo_raw(UiContext& ui);

}  // namespace tavrel
