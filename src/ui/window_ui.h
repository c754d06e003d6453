#pragma once
// The window's own interface as the render thread sees it: owns the dialog host, the menu
// bar, the panels and the input routing, and answers the render thread's RenderUi calls.
//
// Map of the interface's components, each owning its state:
//   UiContext     ui_context.h            the core's view, the interface's clock (ticks_ms),
//                                         the dialogs' hooks, the guide's view of the bar
//   MenuBar       menu_bar.{h,cpp}        menus, tabs, show rule, the bar's drawing,
//                                         `_ellipsize`; `_mb_open_idx`, `_mb_launch_ms`,
//                                         `_mb_bar_surf`, `_mb_bar_surf_w`, has_mouse_focus
//   DeviceBadge   device_badge.{h,cpp}    the badge and the "Connected Device Details"
//                                         panel; `_dev_badge_rect`, `_dev_info_rect`,
//                                         `_dev_info_open`, icons
//   PortSelector  port_selector.{h,cpp}   the field, the list, its refresh and its clicks;
//                                         `_port_dd_open`, `_port_dd_rect`,
//                                         `_port_dd_drop_rect`, `_port_list`, `_port_list_ms`,
//                                         `_port_dd_scroll`, `_port_dd_visible_rows`,
//                                         list_ports
//   InputRouting  input_routing.h,        the event pump and the key, pointer, wheel and
//                 input_*.cpp             click routing, `mirror_point`; pending_resize_,
//                                         `_main_mouse_last_ms`
//   the dialogs   modal*.{h,cpp},         the dialog host and one file per dialog
//                 dialogs/
//   WindowUi      window_ui.{h,cpp}       builds and wires the above, the dialog openers

#include <optional>
#include <string>

#include "render/render_ui.h"
#include "ui/device_badge.h"
#include "ui/input_routing.h"
#include "ui/menu_bar.h"
#include "ui/modal.h"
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
  DeviceBadge device_badge_;
  PortSelector port_selector_;
  MenuBar menu_bar_;
  InputRouting input_;
};

}  // namespace tavrel
