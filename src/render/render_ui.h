#pragma once
// What the render thread asks of the window's own interface: the dialogs, the menu bar and
// its panels, and the routing of input. The interface layer (src/ui) implements it and the
// program installs it before the thread starts; the render core never includes that layer.

#include <cstdint>
#include <optional>
#include <string>

#include "app/types.h"

namespace tavrel {

class RenderUi {
 public:
  virtual ~RenderUi() = default;

  // Takes every pending SDL event of the pass.
  virtual void handle_events() = 0;
  // The menu bar shows in this frame (asked only when no progress overlay shows).
  virtual bool mb_should_show() = 0;
  virtual void draw_menubar() = 0;
  // Draws the open dialog over the frame.
  virtual void draw_modal() = 0;

  // Dialog openers and the rules the core asks before opening.
  virtual void open_port_error_modal(const std::string& port, const std::string& error) = 0;
  virtual bool needs_first_run_skins_wizard() = 0;
  virtual void open_first_run_skins_modal() = 0;
  virtual void open_startup_help_modal() = 0;
  virtual bool is_skipped_app_update(const Json& info) = 0;
  virtual bool is_skipped_fw_update(const Json& info) = 0;
  virtual void open_update_modal(const Json& info) = 0;
  virtual void open_fw_update_modal(const Json& info) = 0;

  // The interface draws something that changes with time (an open menu, an animation);
  // the render loop keeps its frame tick while this holds.
  virtual bool animating() { return false; }
  // A menu, the port list or the device details panel is open: frames with the menu bar
  // on show are composed whole while it is.
  virtual bool panel_open() { return false; }
  // The window is on screen (the start of the period the menu bar shows for).
  virtual void window_opened() {}
  // The GUI layer's size, scale or fonts changed, or the window closes: drawings kept
  // from earlier frames are stale.
  virtual void forget_drawings() {}
  // The earliest time (monotonic ns) at which what the interface shows changes by itself,
  // such as the menu bar hiding; nothing when no such change is due.
  virtual std::optional<std::int64_t> next_deadline_ns() { return std::nullopt; }
};

}  // namespace tavrel
