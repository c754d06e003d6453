#include "ui/dialogs/dialog_logo.h"

#include <SDL_image.h>

#include <map>

#include "platform/program_dir.h"
#include "ui/ui_context.h"

namespace tavrel {

DialogLogo& dialog_logo(UiContext& ui) {
  // Render thread only; one entry per render thread of the process.
  static std::map<const UiContext*, DialogLogo> caches;
  return caches[&ui];
}

SDL_Surface* _about_logo_raw(UiContext& ui) {
  DialogLogo& c = dialog_logo(ui);
  if (!c.tried) {
    c.tried = true;
    SDL_Surface* img = IMG_Load(resource_path("images/NewIconAlpha.png").c_str());
    if (img) {
      SDL_Surface* conv = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(img);
      if (conv) {
        SDL_SetSurfaceBlendMode(conv, SDL_BLENDMODE_BLEND);
        c.raw.reset(conv);
      }
    }
  }
  return c.raw.get();
}

}  // namespace tavrel
