/*
 * Supplies the parts shared by the update-offer dialogs: the offer's changelog list, the wrap
 * width for running text, and a modal that has no click hook and whose wheel hook scrolls the
 * changelog box.
 */
#include "ui/dialogs/offer_dialog.h"

#include <algorithm>
#include <cmath>

#include "ui/dialogs/text_wrap.h"
#include "ui/modal.h"

namespace tavrel {

Json offer_changelog(const Json& info) {
  if (info.is_object()) {
    auto it = info.find("changelog");
    if (it != info.end() && it->is_array()) return *it;
  }
  return Json::array();
}

int offer_wrap_width(UiContext& ui, int panel_w, int pad) {
  auto [tw, th, s] = _modal_panel_size(ui, panel_w, panel_w, 260, 260);
  (void)th;
  // Only the width of the design size is kept, and pad comes off both sides.
  return _modal_design_size(tw, std::max(1, static_cast<int>(std::nearbyint(260 * s))), s).first - 2 * pad;
}

std::shared_ptr<LegacyModal> make_offer_modal(const std::string& type, const Json& state, LegacyModal::DrawFn draw) {
  return _make_modal(
      type, state, std::move(draw), {},
      [](ModalState& m, const SDL_Event& ev, int mx, int my) { return _modal_scroll_changelog(m.map, wheel_steps(ev), mx, my); },
      false);
}

}  // namespace tavrel
