// Click routing: the open dialog, the device badge and panel, the menu bar with its port
// selector and tabs, the open menu's items, and last the mirror of the adapter's screen.

#include <algorithm>
#include <cmath>

#include "ui/input_routing.h"
#include "ui/pointer_input.h"

namespace tavrel {

std::pair<int, int> mirror_point(const SDL_Rect& r, int mx, int my) {
  // Exact products, then truncation: the adapter's screen is always addressed as 128 by 64.
  const int x = static_cast<int>(std::trunc(static_cast<double>(mx - r.x) * 128.0 / r.w));
  const int y = static_cast<int>(std::trunc(static_cast<double>(my - r.y) * 64.0 / r.h));
  return {std::clamp(x, 0, 127), std::clamp(y, 0, 63)};
}

void InputRouting::_handle_click(const SDL_Event& event, const MenuStructure& structure) {
  const int mx = event.button.x, my = event.button.y, button = event.button.button;
  const auto [mx_g, my_g] = ui_._to_gui_pos(mx, my);

  if (ui_._modal) {
    std::shared_ptr<LegacyModal> m = ui_._modal;  // it may close itself during the call
    if (dialogs_.modal_click) dialogs_.modal_click(*m, mx_g, my_g, button);
    return;
  }

  auto mirror_click = [&](const char* word) {
    const auto [normal, dev_cmd] = _cmd_flags();
    const SDL_Rect& r = ui_._ssd_render_rect;
    if (!(normal && dev_cmd && ui_._ssd_surf)) return;
    if (bar_.panel_open()) return;
    if (r.w <= 0 || r.h <= 0 || !rect_contains(r, mx, my)) return;
    const auto [x, y] = mirror_point(r, mx, my);
    _post(UiEvent{"cmd", Json::array({word})});
    _post(UiEvent{"cmd", Json::array({"MenuCursorXY", Json::array({x, y})})});
  };

  if (button == SDL_BUTTON_LEFT) {
    // Whatever opens here (the panel, the list, a menu) closes the other two itself.
    const std::optional<SDL_Rect>& badge = badge_.badge_rect();
    if (badge && rect_contains(*badge, mx_g, my_g)) {
      badge_.toggle_panel();
      return;
    }
    const std::optional<SDL_Rect>& panel = badge_.panel_rect();
    if (badge_.is_open() && panel && rect_contains(*panel, mx_g, my_g)) return;
    badge_.close();

    const std::optional<SDL_Rect>& list = ports_.list_rect();
    const std::vector<SDL_Rect> tabs = bar_._mb_tab_rects(structure);
    if (my_g < MB_H && bar_._mb_should_show()) {
      if (rect_contains(ports_.field_rect(), mx_g, my_g)) {
        ports_._handle_port_dd_header_click();
        return;
      }
      if (ports_.is_open()) {
        if (list && rect_contains(*list, mx_g, my_g))
          ports_._handle_port_dd_item_click(mx_g, my_g);
        else
          ports_.close();
        return;
      }
      for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (!rect_contains(tabs[i], mx_g, my_g)) continue;
        if (bar_.open_menu_idx() == static_cast<int>(i))
          bar_.close();
        else
          bar_.open_menu(static_cast<int>(i));
        return;
      }
      bar_.close();
      return;
    }

    if (ports_.is_open()) {
      if (list && rect_contains(*list, mx_g, my_g)) {
        ports_._handle_port_dd_item_click(mx_g, my_g);
        return;
      }
      ports_.close();
    }

    if (const std::optional<int> open = bar_.open_menu_idx()) {
      const int idx = *open;
      if (idx >= 0 && idx < static_cast<int>(structure.size())) {
        const std::vector<MenuEntry>& entries = structure[static_cast<std::size_t>(idx)].entries;
        const std::vector<SDL_Rect> rects = bar_._mb_item_rects(structure, idx);
        for (std::size_t i = 0; i < entries.size() && i < rects.size(); ++i) {
          if (!rect_contains(rects[i], mx_g, my_g)) continue;
          if (!entries[i]) return;  // a separator
          const MenuItem& item = *entries[i];
          if (!item.enabled || !item.enabled()) return;
          // The action may open a dialog or change the menus; the structure stays ours.
          const std::optional<bool> result = item.action ? item.action() : std::nullopt;
          if (!(result && *result == false)) bar_.close();
          return;
        }
      }
      bar_.close();
      return;
    }
    mirror_click("MenuCursorClick");
    return;
  }
  if (button == SDL_BUTTON_RIGHT) mirror_click("MenuCursorRClick");
}

}  // namespace tavrel
