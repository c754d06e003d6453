#pragma once
// The five shared fonts of the window's own interface (dialogs, menu bar, panels, progress
// overlay, toast), all cut from one TrueType file, each opened once per key and size and
// kept for the scaler's lifetime.

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>

#include "render/text.h"

namespace tavrel {

class RenderThread;

struct _FontSpec {
  int size = 0;  // pixel size at scale 1.0
  bool bold = false;
};

class ModalFontScaler {
 public:
  // Opens nothing; a missing file shows at the first apply or reset.
  explicit ModalFontScaler(std::string font_path);

  // max(8, round-half-even(base_size * clamp(ui_scale, 0, 1))); a scale that is not a number
  // counts as 1.
  static int _scaled_size(int base_size, double ui_scale);
  // The font of key at the scaled size, from the cache or newly opened. Throws
  // std::out_of_range for an unknown key and std::runtime_error when the file cannot be
  // opened (nothing is cached then).
  TTF_Font* _get_font(const std::string& key, double ui_scale);

  // Sets the owner's _mb_font, _toast_font, _prog_font, _prog_warn and _dlg_title_font, in
  // that order, at the given scale.
  void apply(RenderThread& owner, double ui_scale);
  // apply at scale 1.0.
  void reset(RenderThread& owner);

  std::size_t cache_size() const { return _cache.size(); }

  std::string _font_path;
  std::map<std::string, _FontSpec> _specs;

 private:
  std::map<std::pair<std::string, int>, FontPtr> _cache;
};

}  // namespace tavrel
