#pragma once
// The window's own interface as the render thread sees it: owns the dialog host, the menu
// bar, the panels and the input routing, and answers the render thread's RenderUi calls.

#include <string>

#include "render/render_thread.h"
#include "render/render_ui.h"

namespace tavrel {

class WindowUi : public RenderUi {
 public:
  explicit WindowUi(RenderThread& rt) : rt_(rt) {}

  void handle_events() override;
  bool mb_should_show() override;
  // The end of the menu bar's showing after start-up, while it is ahead.
  std::optional<std::int64_t> next_deadline_ns() override;
  void draw_menubar() override;
  void draw_modal() override;

  void open_port_error_modal(const std::string& port, const std::string& error) override;
  bool needs_first_run_skins_wizard() override;
  void open_first_run_skins_modal() override;
  void open_startup_help_modal() override;
  bool is_skipped_app_update(const Json& info) override;
  bool is_skipped_fw_update(const Json& info) override;
  void open_update_modal(const Json& info) override;
  void open_fw_update_modal(const Json& info) override;

 private:
  RenderThread& rt_;
};

}  // namespace tavrel
