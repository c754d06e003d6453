#pragma once
// The menu bar: its menus and tabs, the rule that shows it, and its drawing, into which
// the device badge and the port selector draw their parts. It owns which menu is open, when
// the window opened (the bar shows for a while after), and its drawn background, kept for
// the next frame of the same width. A menu opens through open_menu, which closes the port
// list and the details panel (OpenPanel). The map of all the interface's components is in
// window_ui.h.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/menu_constants.h"
#include "ui/menu_structure.h"
#include "ui/open_panel.h"
#include "ui/ui_context.h"

namespace tavrel {

class DeviceBadge;
class PortSelector;

// Text shortened at its end with "..." to fit max_w pixels in font; whole UTF-8 code
// points are removed. Empty when max_w <= 0 or when not even one character fits.
std::string _ellipsize(TTF_Font* font, const std::string& text, int max_w);

// What the menus and the input routing need of the dialogs (openers and the open
// dialog's input). The window's interface wires them to the dialogs it owns.
struct DialogServices {
  std::function<void()> open_menu_combo_modal;
  std::function<void()> open_fw_check_modal;
  std::function<void()> open_skin_modal;
  std::function<void()> open_skin_dirs_modal;
  std::function<void(const std::string&)> open_setting_modal;
  std::function<void()> open_about_modal;
  std::function<void()> open_quick_start_guide;
  std::function<void()> dismiss_startup_help;
  // The open dialog's click and wheel handling; answer whether it used the input.
  std::function<bool(LegacyModal&, int mx_g, int my_g, int button)> modal_click;
  std::function<bool(LegacyModal&, const SDL_Event&, int mx_g, int my_g)> modal_scroll;
};

// The bar's part of what a dialog that draws the bar into a scene of its own (the Quick
// Start Guide) saves first and restores after, so that input keeps answering to the bar
// on the window. The badge and the port selector save their own parts.
struct MenuBarHits {
  std::optional<int> mb_open_idx;
};

class MenuBar {
 public:
  // The bar draws the badge and the port selector in their places, and counts their
  // panel and list among what it holds open.
  MenuBar(UiContext& ui, const DialogServices& dialogs, DeviceBadge& badge, PortSelector& ports,
          OpenPanel& panels);

  MenuStructure _mb_menu_structure();
  bool _mb_should_show();
  std::vector<SDL_Rect> _mb_tab_rects(const MenuStructure& structure);
  std::vector<SDL_Rect> _mb_item_rects(const MenuStructure& structure, int menu_idx);
  // Draws on ui._gui_target at ui._gui_w with the open menu and pointer of the moment.
  void _draw_menubar();
  // The dropdown of menu idx of structure, with its hover (GUI pointer) and check marks.
  void _draw_menu_dropdown(SDL_Surface* tgt, const MenuStructure& structure, int idx, int mx, int my);
  MenuBarHits save_hits() const;
  void restore_hits(const MenuBarHits& hits);

  // An open menu, port list or details panel changes on screen by itself.
  bool animating() const;
  // When the bar shown for the start-up period hides (monotonic ns), if that is ahead.
  std::optional<std::int64_t> next_deadline_ns();
  // A menu, the port list or the details panel is open.
  bool panel_open() const;
  // The window is on screen: the bar shows for its start-up period from now.
  void window_opened() { _mb_launch_ms = ui_.ticks_ms(); }
  // The GUI layer changed: the bar's background is drawn again.
  void forget_drawings() { _mb_bar_surf.reset(); }

  // The open menu (its index in the menu structure), if any.
  std::optional<int> open_menu_idx() const { return _mb_open_idx; }
  bool is_open() const { return _mb_open_idx.has_value(); }
  // Opens menu idx in place of any other layer; closing the open menu.
  void open_menu(int idx);
  void close() { _mb_open_idx.reset(); }

  // The window system reports the pointer over the window (injected by tests).
  std::function<bool()> has_mouse_focus;

 private:
  friend class MenuBarProbe;  // tests only

  UiContext& ui_;
  const DialogServices& dialogs_;
  DeviceBadge& badge_;
  PortSelector& ports_;
  OpenPanel& panels_;

  std::optional<int> _mb_open_idx;
  std::uint32_t _mb_launch_ms = 0;
  SurfacePtr _mb_bar_surf;
  int _mb_bar_surf_w = 0;
};

}  // namespace tavrel
