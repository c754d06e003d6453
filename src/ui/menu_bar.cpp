// The menu bar: its show rule, the tab and entry rectangles that drawing and input share,
// the drawing of the bar, its tabs and the open menu (the badge and the port selector
// draw their own parts), and text shortening.

#include "ui/menu_bar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/settings.h"
#include "render/render_math.h"
#include "render/text.h"
#include "ui/device_badge.h"
#include "ui/dialogs/dialog_text.h"
#include "ui/pointer_input.h"
#include "ui/port_selector.h"

namespace tavrel {

// Measuring is handed to font_text_width(font); the cutting rules live in ellipsize_text.
std::string _ellipsize(TTF_Font* font, const std::string& text, int max_w) {
  return ellipsize_text(font_text_width(font), text, max_w);
}

MenuBar::MenuBar(UiContext& ui, const DialogServices& dialogs, DeviceBadge& badge, PortSelector& ports,
                 OpenPanel& panels)
    : ui_(ui), dialogs_(dialogs), badge_(badge), ports_(ports), panels_(panels) {
  // This is true only when a window exists and SDL reports it as the mouse-focus window; tests may
  // replace it.
  has_mouse_focus = [&ui] { return ui._window && SDL_GetMouseFocus() == ui._window.get(); };
  // When another layer opens through OpenPanel, this callback closes the menu.
  panels_.on_close(OpenPanel::Layer::menu, [this] { close(); });
}

void MenuBar::open_menu(int idx) {
  // The index is set after opening(), so whatever that call closes, the new menu stays open.
  panels_.opening(OpenPanel::Layer::menu);
  _mb_open_idx = idx;
}

MenuStructure MenuBar::_mb_menu_structure() {
  // All the flags are copied in one locked call. The menus then answer from one moment, and the
  // lock is not held while they are built.
  const MenuSnapshot snap = ui_._shared.with_lock([](SharedState& s) {
    return MenuSnapshot{s.cap_has_menu, s.cap_has_vpak, s.cap_has_n64pak, s.cap_has_menu_combo,
                        s.normal_mode,  s.port_open,    s.menu_open,      s.ctrl_packet != nullptr};
  });
  const bool show_menu_opt = ui_._settings.get_bool("show_adapter_menu");
  MenuServices svc;
  // Items post to the same UI queue that InputRouting::_post uses.
  svc.post = [this](UiEvent ev) { ui_._ui_q.put(std::move(ev)); };
  svc.open_menu_combo_modal = dialogs_.open_menu_combo_modal;
  svc.open_fw_check_modal = dialogs_.open_fw_check_modal;
  svc.open_skin_modal = dialogs_.open_skin_modal;
  svc.reset_window_size = [this] { ui_._reset_window_size(); };
  svc.open_skin_dirs_modal = dialogs_.open_skin_dirs_modal;
  svc.open_setting_modal = dialogs_.open_setting_modal;
  svc.open_about_modal = dialogs_.open_about_modal;
  svc.open_quick_start_guide = dialogs_.open_quick_start_guide;
  svc.skin_has_counters = [this] { return ui_._skin && ui_._skin->hasCounters(); };
  // For example, a 640x480 background in an 800x600 window gives true, which enables "Reset Size".
  svc.window_size_differs = [this] {
    return ui_._skin && ui_._bg && (ui_._win_w != ui_._bg->width || ui_._win_h != ui_._bg->height);
  };
  return build_menu_structure(snap, show_menu_opt, svc);
}

// The rules apply in order. A dialog hides the bar, and an open menu, list or panel shows it even
// without focus. Without pointer focus it hides. With no port open it shows. Otherwise it shows
// during the start-up period, then only while the pointer is within MB_HOVER_Y window pixels of
// the top; pointer-leave sets y far below the window.
bool MenuBar::_mb_should_show() {
  if (ui_._modal) return false;
  if (panel_open()) return true;
  if (!has_mouse_focus || !has_mouse_focus()) return false;
  const bool port_open = ui_._shared.with_lock([](SharedState& s) { return s.port_open; });
  if (!port_open) return true;
  // The unsigned 32-bit difference stays right across counter wraparound. Launched at 1000 ms and
  // now at 3500 ms gives 2.5 s, which is below 3.0, so the bar shows.
  if (static_cast<double>(ui_.ticks_ms() - _mb_launch_ms) / 1000.0 < MB_SHOW_SEC) return true;
  return ui_._main_mouse_pos.second < MB_HOVER_Y;
}

std::optional<std::int64_t> MenuBar::next_deadline_ns() {
  // Only the start-up period ends by itself; every other change of the rule follows an
  // event (pointer, focus, a dialog, the port) that wakes the loop anyway.
  const std::uint32_t elapsed = ui_.ticks_ms() - _mb_launch_ms;
  // The period is 3000 ms. With 1200 ms elapsed, the deadline is now plus 1800 * 1,000,000 ns.
  const auto period_ms = static_cast<std::uint32_t>(MB_SHOW_SEC * 1000.0);
  if (elapsed >= period_ms) return std::nullopt;
  return ui_._now_ns() + static_cast<std::int64_t>(period_ms - elapsed) * 1'000'000LL;
}

bool MenuBar::animating() const {
  // The port list refreshes every second and the panel counts the connection time.
  return !ui_._modal && panel_open();
}

// The optional tests has_value, so menu index 0 counts as open.
bool MenuBar::panel_open() const { return _mb_open_idx || ports_.is_open() || badge_.is_open(); }

// Tabs run left to right from x = 0, each as wide as its label plus 24. A 40 px label gives a 64
// px tab, and the next tab starts at 64.
std::vector<SDL_Rect> MenuBar::_mb_tab_rects(const MenuStructure& structure) {
  std::vector<SDL_Rect> out;
  int x = 0;
  for (const Menu& m : structure) {
    const int w = text_size(ui_._mb_font, m.label).first + 2 * MB_TAB_PAD_X;
    out.push_back(SDL_Rect{x, 0, w, MB_H});
    x += w;
  }
  return out;
}

std::vector<SDL_Rect> MenuBar::_mb_item_rects(const MenuStructure& structure, int menu_idx) {
  std::vector<SDL_Rect> out;
  if (menu_idx < 0 || menu_idx >= static_cast<int>(structure.size())) return out;
  const SDL_Rect tab = _mb_tab_rects(structure)[static_cast<std::size_t>(menu_idx)];
  // The dropdown lines up with its tab but is pulled left to keep its 200 px inside the GUI width.
  // With _gui_w 320 and tab.x 180, drop_x is 120.
  const int drop_x = std::min(tab.x, ui_._gui_w - MB_DROP_W);
  int y = MB_H + MB_DROP_PAD_Y;
  for (const MenuEntry& e : structure[static_cast<std::size_t>(menu_idx)].entries) {
    const int h = e ? MB_ITEM_H : MB_SEP_H;
    out.push_back(SDL_Rect{drop_x, y, MB_DROP_W, h});
    y += h;
  }
  return out;
}

void MenuBar::_draw_menubar() {
  const MenuStructure structure = _mb_menu_structure();
  const std::vector<SDL_Rect> tabs = _mb_tab_rects(structure);
  const auto [mx, my] = ui_._to_gui_pos(ui_._main_mouse_pos.first, ui_._main_mouse_pos.second);
  SDL_Surface* tgt = ui_._gui_target;
  if (!tgt) return;
  TTF_Font* font = ui_._mb_font;

  // The background is cached and rebuilt only when the GUI width changes or forget_drawings drops
  // it. The width is raised to at least 1 so the surface is never zero wide.
  if (!_mb_bar_surf || _mb_bar_surf_w != ui_._gui_w) {
    _mb_bar_surf = make_alpha_surface(std::max(ui_._gui_w, 1), MB_H);
    fill_surface(_mb_bar_surf.get(), MB_COL_BAR_BG);
    _mb_bar_surf_w = ui_._gui_w;
  }
  blit_at(_mb_bar_surf.get(), tgt, 0, 0);

  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const SDL_Rect& r = tabs[i];
    // The open tab's shade wins over the hover shade.
    if (_mb_open_idx && *_mb_open_idx == static_cast<int>(i))
      fill_rect(tgt, r, rgba(MB_COL_TAB_OPEN));
    else if (rect_contains(r, mx, my))
      fill_rect(tgt, r, rgba(MB_COL_TAB_HOVER));
    if (SurfacePtr label = render_text(font, structure[i].label, MB_COL_TEXT))
      blit_at(label.get(), tgt, r.x + MB_TAB_PAD_X, r.y + floor_div(MB_H - label->h, 2));
  }

  // The badge, panel and port widget are drawn after the tabs, and the badge gets the tab
  // rectangles. The dropdown comes last so it covers them all.
  badge_._draw_device_info_badge(tgt, tabs, ui_._gui_w);
  badge_._draw_device_info_panel(tgt, ui_._gui_w);
  ports_._draw_port_widget(tgt, ui_._gui_w);

  if (_mb_open_idx) _draw_menu_dropdown(tgt, structure, *_mb_open_idx, mx, my);
}

void MenuBar::_draw_menu_dropdown(SDL_Surface* tgt, const MenuStructure& structure, int idx, int mx, int my) {
  if (idx < 0 || idx >= static_cast<int>(structure.size())) return;
  TTF_Font* font = ui_._mb_font;
  const std::vector<MenuEntry>& entries = structure[static_cast<std::size_t>(idx)].entries;
  const std::vector<SDL_Rect> rects = _mb_item_rects(structure, idx);
  if (rects.empty()) return;
  const SDL_Rect& last = rects.back();
  // Entries of 22, 22, 9 and 22 px start at y 26 and end at 101. That gives 101 - 22 + 4 = 83, the
  // entries plus 4 px padding above and below.
  const int drop_h = last.y + last.h - MB_H + MB_DROP_PAD_Y;
  SurfacePtr bg = make_alpha_surface(MB_DROP_W, drop_h);
  fill_surface(bg.get(), MB_COL_DROP_BG);
  blit_at(bg.get(), tgt, rects.front().x, MB_H);
  for (std::size_t i = 0; i < entries.size() && i < rects.size(); ++i) {
    const SDL_Rect& r = rects[i];
    if (!entries[i]) {
      const int sy = r.y + floor_div(r.h, 2);
      draw_line(tgt, r.x + 6, sy, r.x + r.w - 6, sy, rgba(MB_COL_SEP));
      continue;
    }
    const MenuItem& item = *entries[i];
    // An item with no enabled rule counts as disabled, so it gets no hover shade and is drawn in
    // the dim colour.
    const bool en = item.enabled ? item.enabled() : false;
    if (en && rect_contains(r, mx, my)) fill_rect(tgt, r, rgba(MB_COL_ITEM_HOV));
    if (SurfacePtr label = render_text(font, item.label, en ? MB_COL_TEXT : MB_COL_TEXT_DIS))
      blit_at(label.get(), tgt, r.x + 8, r.y + floor_div(r.h - label->h, 2));
    // A tick is drawn 14 px from the right edge when the label maps to a settings key whose value
    // is true.
    if (const auto key = _settings_key_for(item.label); key && ui_._settings.get_bool(*key)) {
      const int tx = r.x + r.w - 14, ty = r.y + floor_div(r.h, 2);
      draw_line(tgt, tx - 4, ty, tx - 1, ty + 3, rgba(MB_COL_TEXT), 2);
      draw_line(tgt, tx - 1, ty + 3, tx + 5, ty - 3, rgba(MB_COL_TEXT), 2);
    }
  }
}

// Only the open menu index is saved and restored here.
MenuBarHits MenuBar::save_hits() const { return MenuBarHits{_mb_open_idx}; }

void MenuBar::restore_hits(const MenuBarHits& h) { _mb_open_idx = h.mb_open_idx; }

}  // namespace tavrel
