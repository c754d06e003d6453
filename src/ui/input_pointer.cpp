// Pointer motion and wheel routing: tab switching along the bar while a menu is open,
// the adapter's cursor over the mirror, and wheel turns for a dialog, the port list or
// the adapter's menu.

#include <algorithm>

#include "ui/input_routing.h"
#include "ui/pointer_input.h"

namespace tavrel {

void InputRouting::_handle_mouse_motion(const SDL_Event& event, const MenuStructure& structure) {
  const int mx = event.motion.x, my = event.motion.y;
  const auto [mx_g, my_g] = ui_._to_gui_pos(mx, my);
  if (ui_._modal) return;
  if (badge_.is_open() || ports_.is_open()) return;
  if (const std::optional<int> open = bar_.open_menu_idx()) {
    if (my_g < MB_H) {
      const std::vector<SDL_Rect> tabs = bar_._mb_tab_rects(structure);
      for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (rect_contains(tabs[i], mx_g, my_g) && static_cast<int>(i) != *open) {
          bar_.open_menu(static_cast<int>(i));
          break;
        }
      }
    }
    return;
  }
  const auto [normal, dev_cmd] = _cmd_flags();
  const SDL_Rect& r = ui_._ssd_render_rect;
  if (normal && dev_cmd && ui_._ssd_surf && r.w > 0 && r.h > 0 && rect_contains(r, mx, my)) {
    const auto [x, y] = mirror_point(r, mx, my);
    _post(UiEvent{"cmd", Json::array({"MenuCursorXY", Json::array({x, y})})});
  }
}

void InputRouting::_handle_scroll(const SDL_Event& event) {
  const int y = wheel_steps(event);
  const auto [mx_g, my_g] = ui_._to_gui_pos(ui_._main_mouse_pos.first, ui_._main_mouse_pos.second);
  if (ui_._modal && dialogs_.modal_scroll) {
    // The dialog may close itself while it handles the turn; keep it alive for the call.
    std::shared_ptr<LegacyModal> m = ui_._modal;
    if (dialogs_.modal_scroll(*m, event, mx_g, my_g)) return;
  }
  const std::optional<SDL_Rect>& list = ports_.list_rect();
  if (ports_.is_open() && list && rect_contains(*list, mx_g, my_g)) {
    ports_._scroll_by(-y);
    return;
  }
  const auto [normal, dev_cmd] = _cmd_flags();
  if (normal && dev_cmd && !bar_.panel_open() && y != 0) {
    const int delta = std::max(-128, std::min(127, -y));
    _post(UiEvent{"cmd", Json::array({"MenuScroll", Json::array({delta & 255})})});
  }
}

}  // namespace tavrel
