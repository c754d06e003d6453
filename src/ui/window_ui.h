#pragma once
// The window's own interface as the render thread sees it: owns the dialog host, the menu
// bar, the panels and the input routing, and answers the render thread's RenderUi calls.
//
// The interface's components, what each owns, and where it lives:
//   UiContext     ui_context.h            the core's view, the interface's one clock, the
//                                         hooks by which the dialogs and the guide reach
//                                         the other parts, the pictures dialogs keep
//   OpenPanel     open_panel.h            the rule that at most one of a menu, the port
//                                         list and the details panel is open
//   MenuBar       menu_bar.{h,cpp}        which menu is open, when the window opened (the
//                                         bar's start-up showing), the drawn background;
//                                         the menus, the show rule and the bar's drawing
//   DeviceBadge   device_badge.{h,cpp}    whether the details panel is open, where the
//                                         badge and the panel were drawn, the icons
//   PortSelector  port_selector.{h,cpp}   whether the list is open, where the field and
//                                         the list were drawn, the port names and when
//                                         they were read, the list's scrolling
//   InputRouting  input_routing.h,        the resize waiting for the end of a pass and
//                 input_*.cpp             when the pointer last moved; the routing of
//                                         every event to the parts above
//   the dialogs   modal*.{h,cpp},         each dialog's own state map (the open one sits
//                 dialogs/                in the core's dialog slot); the dialog host
//                                         and one file per dialog
//   WindowUi      window_ui.{h,cpp}       the parts above, built and wired in order; the
//                                         dialog openers; the guide's save and restore
//                                         of the bar's state around its own drawing

#include <optional>
#include <string>

#include "render/render_ui.h"
#include "ui/device_badge.h"
#include "ui/input_routing.h"
#include "ui/menu_bar.h"
#include "ui/modal.h"
#include "ui/open_panel.h"
#include "ui/port_selector.h"
#include "ui/ui_context.h"

namespace tavrel {

class WindowUi : public RenderUi {
 public:
  explicit WindowUi(const UiView& core);
  WindowUi(const WindowUi&) = delete;
  WindowUi& operator=(const WindowUi&) = delete;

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

  // The components, for tests.
  MenuBar& menu_bar() { return menu_bar_; }
  DeviceBadge& device_badge() { return device_badge_; }
  PortSelector& port_selector() { return port_selector_; }
  InputRouting& input() { return input_; }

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
  DialogServices dialog_services();

  // The components hold references to the context, the services and one another: they
  // are built in this order and never move.
  UiContext ui_;
  DialogServices dialogs_;
  OpenPanel panels_;
  DeviceBadge device_badge_;
  PortSelector port_selector_;
  MenuBar menu_bar_;
  InputRouting input_;
};

}  // namespace tavrel
