#pragma once
// The routing of every window event: the event pump with the window's own events (close
// requests, the pointer leaving, resizes), and keys, pointer motion, wheel turns and
// clicks handed to the open dialog, the device badge and panel, the menu bar with its
// port selector, or the mirror of the adapter's screen, in that precedence. It reads and
// changes the open state and the drawn rectangles of the bar, the badge and the selector.
// State: the resize waiting for the end of the pass (pending_resize_) and when the
// pointer last moved or pressed (`_main_mouse_last_ms`).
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

  // ---- State ----
  std::uint32_t _main_mouse_last_ms = 0;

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
};

}  // namespace tavrel
