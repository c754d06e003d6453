#pragma once
// The five shared fonts of the window's own interface, each opened once per size and kept.

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>

#include "render/text.h"

namespace tavrel {

class RenderThread;

class ModalFontScaler {
 public:
  explicit ModalFontScaler(std::string path) : path_(std::move(path)) {}

  // Sets the owner's fonts at their base sizes; throws when the font file cannot be loaded.
  void reset(RenderThread& owner);

 private:
  TTF_Font* font(int px, bool bold);

  std::string path_;
  std::map<std::pair<int, bool>, FontPtr> cache_;
};

}  // namespace tavrel
