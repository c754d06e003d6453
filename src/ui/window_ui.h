#pragma once
// The window's own interface as the render thread sees it: owns the dialog host, the menu
// bar, the panels and the input routing, and answers the render thread's RenderUi calls.

#include <memory>
#include <optional>
#include <string>

#include "ui/ui_context.h"
#include "render/render_ui.h"
#include "ui/menu_bar.h"
#include "ui/modal.h"

namespace tavrel {

class WindowUi : public RenderUi {
 public:
  explicit WindowUi(const UiView& core);

  void handle_events() override;
  bool mb_should_show() override;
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

  bool animating() override;
  bool panel_open() override;
  void window_opened() override;
  void forget_drawings() override;
  std::optional<std::int64_t> next_deadline_ns() override;

  // The menu bar, its panels, the port selector and the input routing.
  MenuBarUi& menu_bar() { return *menu_bar_; }

  // Openers of the dialogs that the menus open (the dialogs live in ui/dialogs/).
  void _open_about_modal();
  void _open_fw_check_modal();
  void _open_skin_modal(const std::optional<std::string>& ctrl_type = std::nullopt);
  void _open_setting_modal(const std::string& preset);
  void _open_skin_dirs_modal();
  void _open_menu_combo_modal();
  void _open_quick_start_guide();
  void _dismiss_startup_help();

  // What the components and the dialogs reach: the core's view and the hooks.
  UiContext& context() { return ui_; }

 private:
  UiContext ui_;
  std::unique_ptr<MenuBarUi> menu_bar_;
};

}  // namespace tavrel
