#pragma once
// The routing of every window event: the event pump with the window's own events (close
// requests, the pointer leaving, resizes), and keys, pointer motion, wheel turns and
// clicks handed to the open dialog, the device badge and panel, the menu bar with its
// port selector, or the mirror of the adapter's screen, in that precedence. It reads where
// the bar, the badge and the selector were drawn and opens and closes their layers through
// their own calls. It owns the window resize waiting for the end of the pass and when the
// pointer last moved or pressed.
//
// Map of the implementation files:
//   input_events.cpp   the event pump and the window events
//   input_keys.cpp     key routing
//   input_pointer.cpp  pointer motion and wheel routing
//   input_clicks.cpp   click routing and the mirror mapping

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/device_badge.h"
#include "ui/menu_bar.h"
#include "ui/port_selector.h"
#include "ui/ui_context.h"

namespace tavrel {

// The adapter's screen coordinates of a window point inside the mirror rectangle r.
std::pair<int, int> mirror_point(const SDL_Rect& r, int mx, int my);

class InputRouting {
 public:
  InputRouting(UiContext& ui, const DialogServices& dialogs, MenuBar& bar, DeviceBadge& badge,
               PortSelector& ports);

  void _handle_events();
  void _handle_key(const SDL_Event& event);
  void _handle_mouse_motion(const SDL_Event& event, const MenuStructure& structure);
  void _handle_scroll(const SDL_Event& event);
  void _handle_click(const SDL_Event& event, const MenuStructure& structure);
  // Applies the resize of this pass, once, after its events are handled.
  void _flush_resize();

 private:
  void _post(UiEvent ev);
  std::pair<bool, bool> _cmd_flags();  // normal_mode, device_supports_cmds
  bool _progress_shown();

  UiContext& ui_;
  const DialogServices& dialogs_;
  MenuBar& bar_;
  DeviceBadge& badge_;
  PortSelector& ports_;

  std::optional<std::pair<int, int>> pending_resize_;
  std::uint32_t _main_mouse_last_ms = 0;
};

}  // namespace tavrel
