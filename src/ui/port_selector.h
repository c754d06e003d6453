#pragma once
// The serial-port selector at the right end of the menu bar: the field, its dropdown list
// with the Disconnect button, and what a click on them does. State: whether the list is
// open (`_port_dd_open`), where the field and the list were drawn (`_port_dd_rect`,
// `_port_dd_drop_rect`), the names listed and when they were read (`_port_list`,
// `_port_list_ms`), and the list's scrolling (`_port_dd_scroll`, `_port_dd_visible_rows`).

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui_context.h"

namespace tavrel {

// The selector's part of what the Quick Start Guide's own drawing of the bar saves and
// restores (see MenuBarHits).
struct PortSelectorHits {
  SDL_Rect port_dd_rect{0, 0, 0, 0};
  std::optional<SDL_Rect> port_dd_drop_rect;
  int port_dd_visible_rows = 1;
  int port_dd_scroll = 0;
};

class PortSelector {
 public:
  // close_menu closes the menu bar's open menu: opening the list replaces it.
  PortSelector(UiContext& ui, std::function<void()> close_menu);

  void _refresh_port_list();
  void _draw_port_widget(SDL_Surface* tgt, int gui_w);
  void _draw_port_dd_panel(SDL_Surface* tgt, int wx, int gui_w);
  void _handle_port_dd_header_click();
  void _handle_port_dd_item_click(int mx_g, int my_g);
  PortSelectorHits save_hits() const;
  void restore_hits(const PortSelectorHits& hits);

  // Scrolls the list by `rows` (positive: further down), within the names it holds.
  void _scroll_by(int rows);

  // The list is open; closing it.
  bool is_open() const { return _port_dd_open; }
  void close() { _port_dd_open = false; }

  // The serial ports present now (injected by tests).
  std::function<std::vector<std::string>()> list_ports;

  // ---- State ----
  bool _port_dd_open = false;
  SDL_Rect _port_dd_rect{0, 0, 0, 0};
  std::optional<SDL_Rect> _port_dd_drop_rect;
  std::vector<std::string> _port_list;
  std::uint32_t _port_list_ms = 0;
  int _port_dd_scroll = 0;
  int _port_dd_visible_rows = 1;

 private:
  // How far the list scrolls with the rows last shown.
  int _max_scroll() const;

  UiContext& ui_;
  std::function<void()> close_menu_;
};

}  // namespace tavrel
