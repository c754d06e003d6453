#pragma once
// The menu bar with its menus, the device badge and details panel, the serial-port
// selector, and the routing of every window event (keys, pointer, wheel, clicks, window
// events), with their state.
//
// Map of the implementation files:
//   menu_bar.cpp       show rule, tab and entry rectangles, bar drawing, `_ellipsize`
//   device_badge.cpp   the badge and the "Connected Device Details" panel
//   port_selector.cpp  the field, the dropdown, the refresh and its two click handlers
//   input_events.cpp   the event pump and the window events
//   input_keys.cpp     key routing
//   input_pointer.cpp  pointer motion and wheel routing
//   input_clicks.cpp   click routing and the mirror mapping

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/ui_context.h"
#include "ui/device_icons.h"
#include "ui/menu_constants.h"
#include "ui/menu_structure.h"

namespace tavrel {

// Text shortened at its end with "..." to fit max_w pixels in font; whole UTF-8 code
// points are removed. Empty when max_w <= 0 or when not even one character fits.
std::string _ellipsize(TTF_Font* font, const std::string& text, int max_w);

// The adapter's screen coordinates of a window point inside the mirror rectangle r.
std::pair<int, int> mirror_point(const SDL_Rect& r, int mx, int my);

// The rectangles the menu bar's drawing records for the input handlers. A dialog that
// draws the bar into a scene of its own (the Quick Start Guide) saves them first and
// restores them after, so that input keeps answering to the bar on the window.
struct MenuBarHits {
  SDL_Rect port_dd_rect{0, 0, 0, 0};
  std::optional<SDL_Rect> port_dd_drop_rect;
  int port_dd_visible_rows = 1;
  int port_dd_scroll = 0;
  std::optional<SDL_Rect> dev_badge_rect, dev_info_rect;
  bool dev_info_open = false;
  std::optional<int> mb_open_idx;
};

// What the menu bar and the input routing need of the dialogs (openers and the open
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

class MenuBarUi {
 public:
  MenuBarUi(UiContext& ui, DialogServices dialogs);

  // ---- Menus and the bar (menu_bar.cpp) ----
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
  bool panel_open() const { return _mb_open_idx || _port_dd_open || _dev_info_open; }
  // The window is on screen: the bar shows for its start-up period from now.
  void window_opened() { _mb_launch_ms = ticks_ms(); }
  // The GUI layer changed: the bar's background is drawn again.
  void forget_drawings() { _mb_bar_surf.reset(); }

  // ---- Badge and panel (device_badge.cpp) ----
  void _draw_device_info_badge(SDL_Surface* tgt, const std::vector<SDL_Rect>& tab_rects, int gui_w);
  void _draw_device_info_panel(SDL_Surface* tgt, int gui_w);

  // ---- Port selector (port_selector.cpp) ----
  void _refresh_port_list();
  void _draw_port_widget(SDL_Surface* tgt, int gui_w);
  void _draw_port_dd_panel(SDL_Surface* tgt, int wx, int gui_w);
  void _handle_port_dd_header_click();
  void _handle_port_dd_item_click(int mx_g, int my_g);

  // ---- Input (input_*.cpp) ----
  void _handle_events();
  void _handle_key(const SDL_Event& event);
  void _handle_mouse_motion(const SDL_Event& event, const MenuStructure& structure);
  void _handle_scroll(const SDL_Event& event);
  void _handle_click(const SDL_Event& event, const MenuStructure& structure);
  // Applies the resize of this pass, once, after its events are handled.
  void _flush_resize();

  // ---- Injected for tests ----
  // The render thread's clock: milliseconds since the display library started.
  std::function<std::uint32_t()> ticks_ms = [] { return SDL_GetTicks(); };
  // The window system reports the pointer over the window.
  std::function<bool()> has_mouse_focus;
  // The serial ports present now.
  std::function<std::vector<std::string>()> list_ports;

  DeviceIcons icons;

  // ---- State ----
  std::uint32_t _main_mouse_last_ms = 0;
  std::optional<int> _mb_open_idx;
  std::uint32_t _mb_launch_ms = 0;
  SurfacePtr _mb_bar_surf;
  int _mb_bar_surf_w = 0;
  bool _port_dd_open = false;
  SDL_Rect _port_dd_rect{0, 0, 0, 0};
  std::optional<SDL_Rect> _port_dd_drop_rect;
  std::vector<std::string> _port_list;
  std::uint32_t _port_list_ms = 0;
  int _port_dd_scroll = 0;
  int _port_dd_visible_rows = 1;
  std::optional<SDL_Rect> _dev_badge_rect, _dev_info_rect;
  bool _dev_info_open = false;

 private:
  void _post(UiEvent ev);
  std::pair<bool, bool> _cmd_flags();  // normal_mode, device_supports_cmds
  bool _progress_shown();

  UiContext& ui_;
  DialogServices dialogs_;
  std::optional<std::pair<int, int>> pending_resize_;
};

}  // namespace tavrel
