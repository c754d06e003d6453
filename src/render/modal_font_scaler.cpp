#include "render/modal_font_scaler.h"

#include <stdexcept>

#include "render/render_thread.h"

namespace tavrel {

void ModalFontScaler::reset(RenderThread& owner) {
  owner._mb_font = font(13, false);
  owner._toast_font = font(15, false);
  owner._prog_font = font(16, false);
  owner._prog_warn = font(15, true);
  owner._dlg_title_font = font(17, true);
}

TTF_Font* ModalFontScaler::font(int px, bool bold) {
  auto key = std::make_pair(px, bold);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second.get();
  FontPtr f = open_font(path_, px, bold);
  if (!f) throw std::runtime_error("cannot load the font " + path_);
  return cache_.emplace(key, std::move(f)).first->second.get();
}

}  // namespace tavrel
