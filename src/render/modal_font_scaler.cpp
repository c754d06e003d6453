/*
 * Opens the interface's five fonts from one TrueType file, at sizes scaled down from fixed base
 * sizes. Each opened font is cached by key and pixel size, so calling apply again at a scale
 * already seen opens nothing. apply writes all five into the owner's font pointers, and the cache
 * keeps those fonts alive for the scaler's lifetime.
 */
#include "render/modal_font_scaler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "render/render_thread.h"

namespace tavrel {

ModalFontScaler::ModalFontScaler(std::string font_path) : _font_path(std::move(font_path)) {
  _specs = {
      {"mb", {13, false}},       {"toast", {15, false}},    {"prog", {16, false}},
      {"prog_warn", {15, true}}, {"dlg_title", {17, true}},
  };
}

// A scale above 1 is clamped to 1, so fonts never grow. Example: base 17 at scale 0.5 is 8.5,
// which nearbyint takes to 8 under the default rounding mode; base 13 at 0.5 is 6.5, rounded to 6
// and then raised to the floor of 8.
int ModalFontScaler::_scaled_size(int base_size, double ui_scale) {
  double s = ui_scale;
  // min(1.0, NaN) is 1.0 when 1.0 is the first operand, as in the rule; std::fmin does that.
  s = std::max(0.0, std::fmin(1.0, s));
  int px = static_cast<int>(std::nearbyint(base_size * s));
  return std::max(8, px);
}

TTF_Font* ModalFontScaler::_get_font(const std::string& key, double ui_scale) {
  const _FontSpec& spec = _specs.at(key);
  const int size = _scaled_size(spec.size, ui_scale);
  auto ck = std::make_pair(key, size);
  auto it = _cache.find(ck);
  if (it != _cache.end()) return it->second.get();
  FontPtr f = open_font(_font_path, size, spec.bold);
  if (!f) throw std::runtime_error("cannot open the font " + _font_path + ": " + TTF_GetError());
  return _cache.emplace(ck, std::move(f)).first->second.get();
}

void ModalFontScaler::apply(RenderThread& owner, double ui_scale) {
  owner._mb_font = _get_font("mb", ui_scale);
  owner._toast_font = _get_font("toast", ui_scale);
  owner._prog_font = _get_font("prog", ui_scale);
  owner._prog_warn = _get_font("prog_warn", ui_scale);
  owner._dlg_title_font = _get_font("dlg_title", ui_scale);
}

void ModalFontScaler::reset(RenderThread& owner) { apply(owner, 1.0); }

}  // namespace tavrel
