#pragma once
// A render thread on SDL's dummy video driver with the window's interface installed, its
// clock, pointer focus and port list under the test's control, and the events it puts on
// ui_event_queue recorded.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_test_support.h"
#include "ui/device_badge.h"
#include "ui/input_routing.h"
#include "ui/menu_bar.h"
#include "ui/port_selector.h"
#include "ui/window_ui.h"

namespace tavrel {

// The tests' reach into what no call of the menu bar and the port selector offers, under the
// members' own names: the width the bar's background was made for, and the port list's row
// count, which a test sets to one that no window gives. Friends of MenuBar and PortSelector;
// the program never uses them.
class MenuBarProbe {
  MenuBar& mb_;  // first: the reference below is bound through it

 public:
  explicit MenuBarProbe(MenuBar& mb) : mb_(mb) {}
  const int& _mb_bar_surf_w = mb_._mb_bar_surf_w;
};

class PortSelectorProbe {
  PortSelector& ports_;

 public:
  explicit PortSelectorProbe(PortSelector& ports) : ports_(ports) {}
  int& _port_dd_visible_rows = ports_._port_dd_visible_rows;
};

}  // namespace tavrel

namespace tavrel::test {

class MenuBarFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    start();
    find_components();
    static_cast<WindowUi*>(rt->ui())->context().ticks_ms = [this] { return ticks; };
    mb->has_mouse_focus = [this] { return focus; };
    selector->list_ports = [this] { return ports; };
    // The window opened at tick 0: the bar's start-up period is long over.
    const std::uint32_t now = ticks;
    ticks = 0;
    mb->window_opened();
    ticks = now;
    drain();
  }

  // The window interface's components, of the render thread of the moment.
  void find_components() {
    WindowUi& w = *static_cast<WindowUi*>(rt->ui());
    mb = &w.menu_bar();
    badge = &w.device_badge();
    selector = &w.port_selector();
    input = &w.input();
  }

  // Everything put on ui_event_queue since the last call, as "kind arg arg..." texts.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    while (auto ev = ui_q.try_get()) {
      std::string s = ev->kind;
      for (const auto& a : ev->args) s += " " + (a.is_string() ? a.get<std::string>() : a.dump());
      out.push_back(s);
    }
    return out;
  }

  // Lays the frame out as drawn: GUI size and the bar with its recorded rectangles.
  void layout() {
    probe(*rt)._gui_scale = ctx()._modal ? 1.0 : rt->_compute_gui_scale();
    if (probe(*rt)._gui_scale >= 1.0) {
      probe(*rt)._gui_scale = 1.0;
      probe(*rt)._gui_w = ctx()._win_w;
      probe(*rt)._gui_h = ctx()._win_h;
    } else {
      probe(*rt)._gui_w = static_cast<int>(std::nearbyint(ctx()._win_w / probe(*rt)._gui_scale));
      probe(*rt)._gui_h = static_cast<int>(std::nearbyint(ctx()._win_h / probe(*rt)._gui_scale));
    }
    scratch = make_alpha_surface(probe(*rt)._gui_w, probe(*rt)._gui_h);
    probe(*rt)._gui_target = scratch.get();
    mb->_draw_menubar();
  }

  void set_link(bool port_open, bool normal, bool cmds, const std::string& port = "/dev/ttyACM0") {
    shared.with_lock([&](SharedState& s) {
      s.port_name = port_open ? port : "";
      s.port_open = port_open;
      s.connected = port_open;
      s.normal_mode = normal;
      s.device_supports_cmds = cmds;
      s.cap_has_menu = true;
    });
  }

  // A mirror drawn at r (window pixels).
  void show_mirror(SDL_Rect r) {
    probe(*rt)._ssd_surf = make_alpha_surface(128, 64);
    probe(*rt)._ssd_render_rect = r;
  }

  static SDL_Event key(SDL_Keycode k, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.repeat = static_cast<Uint8>(repeat);
    return e;
  }
  static SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }
  static SDL_Event press(int x, int y, int button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = x;
    e.button.y = y;
    e.button.button = static_cast<Uint8>(button);
    return e;
  }
  static SDL_Event wheel(int y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
  }

  // Runs one pass of the event pump over the given events.
  void pump(std::vector<SDL_Event> events) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    input->_handle_events();
  }

  // Clicks at a GUI point (the GUI is not scaled in these tests).
  void click(int x, int y, int button = SDL_BUTTON_LEFT) { pump({press(x, y, button)}); }

  int tab_center_x(int idx) {
    auto tabs = mb->_mb_tab_rects(mb->_mb_menu_structure());
    return tabs[static_cast<std::size_t>(idx)].x + tabs[static_cast<std::size_t>(idx)].w / 2;
  }

  MenuBar* mb = nullptr;
  DeviceBadge* badge = nullptr;
  PortSelector* selector = nullptr;
  InputRouting* input = nullptr;
  std::uint32_t ticks = 10'000;
  bool focus = true;
  std::vector<std::string> ports;
  SurfacePtr scratch;
};

}  // namespace tavrel::test
