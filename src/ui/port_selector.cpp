// The serial-port selector at the right end of the menu bar: the field, its dropdown
// list with the Disconnect button, the list's refresh, and what a click on them does.

#include "ui/port_selector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/settings.h"
#include "platform/port_list.h"
#include "render/render_math.h"
#include "render/text.h"
#include "ui/menu_constants.h"
#include "ui/pointer_input.h"
#include "ui/port_order.h"

namespace tavrel {

namespace {

// Colours and label of the selector field for one connection state: background, hover background,
// the 3 px left edge strip, an optional status dot, and the label text with its colour.
struct FieldLook {
  Rgb base, hover, edge;
  std::optional<Rgb> dot;
  std::string label;
  Rgb label_col;
};

// 1000000 -> "1M", 1500000 -> "1.5M", 115200 -> "115.2K".
std::string rate_text(int rate) {
  char buf[32];
  if (rate >= 1'000'000) {
    // Rates at or above a million use three significant digits with trailing zeros dropped. Lower
    // rates always carry one decimal in thousands, so 9600 shows as 9.6K.
    std::snprintf(buf, sizeof buf, "%.3g", rate / 1e6);
    return std::string(buf) + "M";
  }
  std::snprintf(buf, sizeof buf, "%.1f", rate / 1e3);
  return std::string(buf) + "K";
}

}  // namespace

PortSelector::PortSelector(UiContext& ui, OpenPanel& panels) : ui_(ui), panels_(panels) {
  // The default enumerator queries the system. list_ports is a public member and can be replaced,
  // and an empty function yields an empty list.
  list_ports = [] { return list_serial_ports(); };
  // Registering here lets any other layer that opens through OpenPanel close this list first.
  panels_.on_close(OpenPanel::Layer::port_list, [this] { close(); });
}

void PortSelector::_refresh_port_list() {
  std::vector<std::string> raw;
  try {
    raw = list_ports ? list_ports() : std::vector<std::string>{};
  } catch (...) {
    return;  // an enumeration that fails keeps the list that was shown
  }
  _port_list = order_port_names(raw);
  // The timestamp drives the once-a-second refresh while the list is open. A failed enumeration
  // leaves it unchanged, so the next frame tries again.
  _port_list_ms = ui_.ticks_ms();
  // The list may have shrunk, so the scroll is pulled back into range.
  _port_dd_scroll = std::clamp(_port_dd_scroll, 0, _max_scroll());
}

int PortSelector::_max_scroll() const {
  // At least one row counts as visible, so before the panel is first drawn the range is the list
  // size minus one. Example: 20 ports and 8 visible rows give a maximum scroll of 12.
  return std::max(0, static_cast<int>(_port_list.size()) - std::max(1, _port_dd_visible_rows));
}

void PortSelector::_scroll_by(int rows) { _port_dd_scroll = std::clamp(_port_dd_scroll + rows, 0, _max_scroll()); }

void PortSelector::_draw_port_widget(SDL_Surface* tgt, int gui_w) {
  // While the list is open, it is re-enumerated once more than 1000 ms have passed since the last
  // refresh.
  if (_port_dd_open && ui_.ticks_ms() - _port_list_ms > 1000) _refresh_port_list();
  struct Link {
    std::string port_name;
    bool port_open, connected, connecting;
    int baud_rate;
  };
  // The connection fields are copied under the lock once, so the whole frame draws one consistent
  // state.
  const Link l = ui_._shared.with_lock([](SharedState& s) {
    return Link{s.port_name, s.port_open, s.connected, s.connecting, s.baud_rate};
  });
  const auto [mx, my] = ui_._to_gui_pos(ui_._main_mouse_pos.first, ui_._main_mouse_pos.second);
  const int wx = gui_w - PORT_W - MB_TAB_PAD_X;
  const SDL_Rect field{wx, 0, PORT_W, MB_H};
  // Stored for the header click test.
  _port_dd_rect = field;
  const bool hovered = rect_contains(field, mx, my);

  FieldLook look;
  std::string rate;
  // Green only when connected and not mid-connect. An open port otherwise shows as waiting in
  // amber, a named but closed port shows amber without the suffix, and no port shows the grey
  // prompt without a dot.
  if (l.port_open && l.connected && !l.connecting) {
    look = {{28, 65, 28}, {42, 88, 42}, {55, 200, 85}, Rgb{65, 215, 95}, l.port_name, {195, 240, 195}};
    rate = rate_text(l.baud_rate);
  } else if (l.port_open) {
    look = {{60, 58, 32}, {78, 74, 44}, {175, 155, 60}, Rgb{175, 155, 60}, l.port_name + " (Waiting...)",
            {200, 190, 130}};
  } else if (!l.port_name.empty()) {
    look = {{60, 58, 32}, {78, 74, 44}, {175, 155, 60}, Rgb{175, 155, 60}, l.port_name, {200, 190, 130}};
  } else {
    look = {{38, 38, 38}, {55, 55, 55}, {75, 75, 75}, std::nullopt, "Connect to ...", {100, 100, 100}};
  }
  fill_rect(tgt, field, rgba(hovered || _port_dd_open ? look.hover : look.base));
  fill_rect(tgt, SDL_Rect{wx, 0, 3, MB_H}, rgba(look.edge));
  if (look.dot) fill_circle(tgt, wx + 10, 11, 4, rgba(*look.dot));
  if (SurfacePtr t = render_text(ui_._mb_font, look.label, look.label_col))
    blit_at(t.get(), tgt, wx + 18, floor_div(MB_H - t->h, 2));
  // rate is only filled in the connected branch, so the baud text appears only for a live
  // connection, and only while baud negotiation is enabled.
  if (ENABLE_BAUD_NEGOTIATION && l.port_open && !rate.empty()) {
    if (SurfacePtr t = render_text(ui_._mb_font, rate, Rgb{110, 175, 110}))
      blit_at(t.get(), tgt, wx + 163 - 8 - t->w, floor_div(MB_H - t->h, 2));
  }
  // The down arrow sits 12 px in from the field's right edge, centred vertically.
  const int ax = wx + PORT_W - 12, ay = MB_H / 2;
  fill_triangle(tgt, SDL_Point{ax - 4, ay - 2}, SDL_Point{ax + 4, ay - 2}, SDL_Point{ax, ay + 3},
                Rgba{140, 140, 140, 255});
  // The dropdown is drawn, and its rect and row count updated, only while the list is open.
  if (_port_dd_open) _draw_port_dd_panel(tgt, wx, gui_w);
}

void PortSelector::_draw_port_dd_panel(SDL_Surface* tgt, int wx, int /*gui_w*/) {
  const auto [port_name, port_open] =
      ui_._shared.with_lock([](SharedState& s) { return std::make_pair(s.port_name, s.port_open); });
  const int n = static_cast<int>(_port_list.size());
  const int p = port_open ? 1 : 0;
  // The fixed height is the top and bottom padding plus, with a port open, the separator and the
  // Disconnect row.
  const int fixed_h = 2 * MB_DROP_PAD_Y + p * (MB_SEP_H + MB_ITEM_H);
  // The room is the window height below the bar less a 12 px margin, but never less than one row.
  const int max_drop_h = std::max(MB_ITEM_H + fixed_h, ui_._gui_h - MB_H - 12);
  const int max_rows = std::max(1, floor_div(max_drop_h - fixed_h, MB_ITEM_H));
  // With no ports, one row is kept for the "No ports found" line. Example: 20 ports with room for
  // 8 rows gives 8 rows and a maximum scroll of 12.
  const int rows = n > 0 ? std::min(n, max_rows) : 1;
  // Stored so scrolling and item clicks use the row count this frame drew.
  _port_dd_visible_rows = rows;
  const int max_scroll = _max_scroll();
  _port_dd_scroll = std::clamp(_port_dd_scroll, 0, max_scroll);
  const int drop_h = fixed_h + MB_ITEM_H * rows;
  // The dropdown is right-aligned with the field's right edge and clamped at the window's left
  // edge.
  const int drop_x = std::max(0, wx + PORT_W - PORT_DROP_W), drop_y = MB_H;
  _port_dd_drop_rect = SDL_Rect{drop_x, drop_y, PORT_DROP_W, drop_h};

  // The panel is drawn on its own surface from (0,0), so hover tests shift each rect by the drop
  // origin before comparing it with the GUI mouse point.
  SurfacePtr s = make_alpha_surface(PORT_DROP_W, drop_h);
  fill_surface(s.get(), MB_COL_DROP_BG);
  const auto [mx, my] = ui_._to_gui_pos(ui_._main_mouse_pos.first, ui_._main_mouse_pos.second);
  auto hovered = [&, mx = mx, my = my](const SDL_Rect& r) {
    return rect_contains(SDL_Rect{r.x + drop_x, r.y + drop_y, r.w, r.h}, mx, my);
  };
  TTF_Font* font = ui_._mb_font;
  int y = MB_DROP_PAD_Y;
  if (n == 0) {
    if (SurfacePtr t = render_text(font, "No ports found", MB_COL_TEXT_DIS))
      blit_at(t.get(), s.get(), 10, y + floor_div(MB_ITEM_H - t->h, 2));
    y += MB_ITEM_H;
  } else {
    // Only the visible window of rows, starting at the scroll offset, is drawn.
    for (int i = _port_dd_scroll; i < _port_dd_scroll + rows && i < n; ++i) {
      const std::string& name = _port_list[static_cast<std::size_t>(i)];
      const SDL_Rect row{0, y, PORT_DROP_W, MB_ITEM_H};
      // The hover fill wins over the current-port fill; the dot and bright text still mark the
      // current port.
      const bool current = port_open && name == port_name;
      if (hovered(row))
        fill_rect(s.get(), row, rgba(MB_COL_ITEM_HOV));
      else if (current)
        fill_rect(s.get(), row, Rgba{35, 75, 35, 255});
      if (current) fill_circle(s.get(), 10, y + 11, 4, Rgba{65, 215, 95, 255});
      if (SurfacePtr t = render_text(font, name, current ? Rgb{185, 245, 185} : MB_COL_TEXT))
        blit_at(t.get(), s.get(), 22, y + floor_div(MB_ITEM_H - t->h, 2));
      y += MB_ITEM_H;
    }
  }
  if (max_scroll > 0) {
    const int track_h = rows * MB_ITEM_H - 4;
    // The thumb length is the visible fraction of the track, at least 18 px. Its offset is the
    // same fraction of the free track as scroll is of max_scroll, so scroll 0 puts it at the top
    // and max_scroll at the bottom.
    const int thumb_h = std::max(18, static_cast<int>(track_h * (static_cast<double>(rows) / n)));
    const int thumb_y =
        6 + static_cast<int>((track_h - thumb_h) * (static_cast<double>(_port_dd_scroll) / max_scroll));
    draw_rounded_rect(s.get(), SDL_Rect{194, 6, 3, track_h}, Rgba{70, 70, 70, 255}, 2, 0);
    draw_rounded_rect(s.get(), SDL_Rect{193, thumb_y, 5, thumb_h}, Rgba{120, 120, 120, 255}, 2, 0);
  }
  // The separator and Disconnect button follow the last drawn row only while a port is open,
  // matching fixed_h.
  if (p) {
    draw_line(s.get(), 6, y + 4, 194, y + 4, rgba(MB_COL_SEP));
    y += MB_SEP_H;
    const SDL_Rect btn{6, y, 188, 20};
    draw_rounded_rect(s.get(), btn, hovered(btn) ? Rgba{165, 55, 55, 255} : Rgba{115, 38, 38, 255}, 3, 0);
    if (SurfacePtr t = render_text(font, "Disconnect", Rgb{235, 185, 185}))
      blit_at(t.get(), s.get(), 6 + floor_div(188 - t->w, 2), y + floor_div(20 - t->h, 2));
  }
  blit_at(s.get(), tgt, drop_x, drop_y);
}

void PortSelector::_handle_port_dd_header_click() {
  if (_port_dd_open) {
    close();
    return;
  }
  // Opening starts at the top with a fresh enumeration, and closes the menu and device panel
  // before marking this list open.
  _port_dd_scroll = 0;
  _refresh_port_list();
  panels_.opening(OpenPanel::Layer::port_list);
  _port_dd_open = true;
}

void PortSelector::_handle_port_dd_item_click(int /*mx_g*/, int my_g) {
  // Without a drawn dropdown there are no row positions to test against.
  if (!_port_dd_drop_rect) return;
  const auto [cur_port, port_open] =
      ui_._shared.with_lock([](SharedState& s) { return std::make_pair(s.port_name, s.port_open); });
  // Row positions come from the last drawn frame. rel_y is measured from below the top padding,
  // and the row index is scroll plus rel_y divided by the row height.
  const int rel_y = my_g - _port_dd_drop_rect->y - MB_DROP_PAD_Y;
  const int n_ports = static_cast<int>(_port_list.size());
  const int shown_rows = std::max(1, _port_dd_visible_rows);
  const int list_h = shown_rows * MB_ITEM_H;
  if (n_ports > 0 && rel_y >= 0 && rel_y < list_h) {
    const int idx = _port_dd_scroll + floor_div(rel_y, MB_ITEM_H);
    if (idx >= 0 && idx < n_ports) {
      const std::string name = _port_list[static_cast<std::size_t>(idx)];
      // Picking the port that is already open only closes the list. Another port is queued to open
      // and saved as the "port" setting.
      if (!(port_open && name == cur_port)) {
        ui_._ui_q.put(UiEvent{"open_port", Json::array({name})});
        ui_._settings.set("port", name);
      }
      _port_dd_open = false;
      return;
    }
  }
  // Any point below the rows and separator counts as Disconnect while a port is open. Clicks on
  // the padding, the separator or the empty-list row leave the list open.
  if (port_open && rel_y >= shown_rows * MB_ITEM_H + MB_SEP_H) {
    ui_._ui_q.put(UiEvent{"close_port"});
    _port_dd_open = false;
  }
}

PortSelectorHits PortSelector::save_hits() const {
  // Captures the hit-test state the last draw left behind; restore_hits puts the same four values
  // back.
  return PortSelectorHits{_port_dd_rect, _port_dd_drop_rect, _port_dd_visible_rows, _port_dd_scroll};
}

void PortSelector::restore_hits(const PortSelectorHits& h) {
  _port_dd_rect = h.port_dd_rect;
  _port_dd_drop_rect = h.port_dd_drop_rect;
  _port_dd_visible_rows = h.port_dd_visible_rows;
  _port_dd_scroll = h.port_dd_scroll;
}

}  // namespace tavrel
