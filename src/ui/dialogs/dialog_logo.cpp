/*
 * Loads the shared logo into ui.dialog_logo on first call, converted to ARGB8888 with blending,
 * and returns that cached surface on every later call.
 */
#include "ui/dialogs/dialog_logo.h"

#include <SDL_image.h>

#include "platform/program_dir.h"
#include "ui/ui_context.h"

namespace tavrel {

SDL_Surface* _about_logo_raw(UiContext& ui) {
  DialogLogo& c = ui.dialog_logo;
  if (!c.tried) {
    // Set before the attempt, so a failed read is not retried on later frames.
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
