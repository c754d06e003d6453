#pragma once
// The serial-port selector at the right end of the menu bar: the field, its dropdown list
// with the Disconnect button, and what a click on them does. It owns whether the list is
// open, where the field and the list were drawn last, the port names listed and when they
// were read, and how far the list is scrolled and how many rows fit. The list opens through
// a click on the field, which closes the open menu and the details panel (OpenPanel).

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/open_panel.h"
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
  PortSelector(UiContext& ui, OpenPanel& panels);

  void _draw_port_widget(SDL_Surface* tgt, int gui_w);
  // Opens the list in place of any other layer, or closes it when open.
  void _handle_port_dd_header_click();
  void _handle_port_dd_item_click(int mx_g, int my_g);
  PortSelectorHits save_hits() const;
  void restore_hits(const PortSelectorHits& hits);

  // Scrolls the list by `rows` (positive: further down), within the names it holds.
  void _scroll_by(int rows);

  // The list is open; closing it.
  bool is_open() const { return _port_dd_open; }
  void close() { _port_dd_open = false; }

  // Where the field and the list were drawn last. The list's rectangle keeps its last
  // value after the list closes and counts for input only while the list is open.
  const SDL_Rect& field_rect() const { return _port_dd_rect; }
  const std::optional<SDL_Rect>& list_rect() const { return _port_dd_drop_rect; }
  // The names the list holds, the first one shown, and how many rows were shown last.
  const std::vector<std::string>& port_names() const { return _port_list; }
  int scroll() const { return _port_dd_scroll; }
  int visible_rows() const { return _port_dd_visible_rows; }

  // The serial ports present now (injected by tests).
  std::function<std::vector<std::string>()> list_ports;

 private:
  friend class PortSelectorProbe;  // tests only

  void _refresh_port_list();
  void _draw_port_dd_panel(SDL_Surface* tgt, int wx, int gui_w);
  // How far the list scrolls with the rows last shown.
  int _max_scroll() const;

  UiContext& ui_;
  OpenPanel& panels_;

  bool _port_dd_open = false;
  SDL_Rect _port_dd_rect{0, 0, 0, 0};
  std::optional<SDL_Rect> _port_dd_drop_rect;
  std::vector<std::string> _port_list;
  std::uint32_t _port_list_ms = 0;
  int _port_dd_scroll = 0;
  int _port_dd_visible_rows = 1;
};

}  // namespace tavrel
