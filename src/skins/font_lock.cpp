/*
 * One process-wide, non-recursive mutex serialises SDL2_ttf use. ensure_ttf_init and FontDeleter
 * take it themselves, so their callers must not already hold it.
 */
#include "skins/font_lock.h"

#include "skins/sdl_handles.h"

namespace tavrel {

std::mutex& font_mutex() {
  static std::mutex m;
  return m;
}

bool ensure_ttf_init() {
  std::lock_guard<std::mutex> g(font_mutex());
  if (TTF_WasInit() > 0) return true;
  return TTF_Init() == 0;
}

void FontDeleter::operator()(TTF_Font* f) const noexcept {
  std::lock_guard<std::mutex> g(font_mutex());
  TTF_CloseFont(f);
}

}  // namespace tavrel
