// The window's own interface: builds the menu bar, the device badge, the port selector
// and the input routing and wires them to one another; the dialog host; and the dialog
// openers. The dialogs themselves live in ui/dialogs/ as free functions of the interface's
// context; the members keep the names the menu bar calls.

#include "ui/window_ui.h"

#include "app/settings.h"
#include "app/shared_state.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialogs/port_error_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace tavrel {

namespace {

// The dialogs that change on screen by themselves: the guide's glow, the firmware check's
// waiting line and the wizard's progress, which a worker moves.
bool dialog_animates(const UiContext& ui) {
  // With no dialog in the core's slot nothing can move on screen. The type lookup and the state
  // read below both need an open dialog record.
  if (!ui._modal) return false;
  const std::string type = ui._modal_type();
  if (type == "startup_help") return true;
  // The firmware check animates only while its "state" entry equals "checking". A missing entry
  // defaults to the empty string, so it counts as still.
  if (type == "fw_check") return ui._modal->get("state", "") == "checking";
  // Every other type, the empty type word included, reaches this test and animates only when it is
  // the skins wizard.
  return type == "first_run_skins";
}

}  // namespace

// Members are built in declaration order (ui_, dialogs_, panels_, device_badge_, port_selector_,
// menu_bar_, input_), which this list follows. Each component therefore receives references to
// parts that already exist. dialog_services() only stores lambdas over this, which call members
// later.
WindowUi::WindowUi(const UiView& core)
    : ui_(core),
      dialogs_(dialog_services()),
      device_badge_(ui_, panels_),
      port_selector_(ui_, panels_),
      menu_bar_(ui_, dialogs_, device_badge_, port_selector_, panels_),
      input_(ui_, dialogs_, menu_bar_, device_badge_, port_selector_) {
  // Set after construction so that the hook captures this WindowUi. It hands the context and the
  // wizard's state to the free download starter.
  ui_.modal_hooks.start_skins_download = [this](ModalState& m) { _start_skins_download(ui_, m); };

  // The Quick Start Guide draws the real menu bar in its scene.
  GuideBar& bar = ui_.guide_bar;
  // The guide asks through these lambdas each time, so it sees the menu structure as it is at that
  // moment, not a copy taken at construction.
  bar.tab_labels = [this] {
    std::vector<std::string> out;
    for (const Menu& menu : menu_bar_._mb_menu_structure()) out.push_back(menu.label);
    return out;
  };
  bar.tab_rects = [this] { return menu_bar_._mb_tab_rects(menu_bar_._mb_menu_structure()); };
  // For one menu index, this pairs each entry with its rectangle. A null entry becomes a
  // label-less item, which the guide treats as a separator.
  bar.items = [this](int idx) {
    MenuStructure s = menu_bar_._mb_menu_structure();
    std::vector<GuideMenuItem> out;
    // With three menus, for example, idx -1 or 3 returns an empty list instead of indexing past s.
    if (idx < 0 || idx >= static_cast<int>(s.size())) return out;
    std::vector<SDL_Rect> rects = menu_bar_._mb_item_rects(s, idx);
    const auto& entries = s[static_cast<std::size_t>(idx)].entries;
    // Bounded by both sizes, so a rectangle list shorter than the entries is never read out of
    // range.
    for (std::size_t i = 0; i < entries.size() && i < rects.size(); ++i)
      out.push_back(GuideMenuItem{entries[i] ? std::optional<std::string>(entries[i]->label) : std::nullopt, rects[i]});
    return out;
  };
  bar.open_menu = [this] { return menu_bar_.open_menu_idx(); };
  // A value opens that menu. Nothing passed closes the bar's menu.
  bar.set_open_menu = [this](std::optional<int> idx) {
    if (idx)
      menu_bar_.open_menu(*idx);
    else
      menu_bar_.close();
  };
  // Drawing the bar records in each component where its parts went. Saving those hit records first
  // and restoring them afterwards leaves the window's own input areas as they were after the
  // guide's scene drawing.
  bar.draw = [this] {
    const MenuBarHits bar_hits = menu_bar_.save_hits();
    const DeviceBadgeHits badge_hits = device_badge_.save_hits();
    const PortSelectorHits port_hits = port_selector_.save_hits();
    menu_bar_._draw_menubar();
    // Read before the restores below, which would put back the window's rectangles, so these
    // describe the guide's drawing.
    const GuideBarShapes drawn{port_selector_.field_rect(), device_badge_.badge_rect()};
    menu_bar_.restore_hits(bar_hits);
    device_badge_.restore_hits(badge_hits);
    port_selector_.restore_hits(port_hits);
    return drawn;
  };
}

// Each service is a lambda over this, so the copy kept in dialogs_ stays usable only while this
// WindowUi lives at the same address. The deleted copy constructor and assignment help keep it
// there.
DialogServices WindowUi::dialog_services() {
  DialogServices d;
  d.open_menu_combo_modal = [this] { _open_menu_combo_modal(); };
  d.open_fw_check_modal = [this] { _open_fw_check_modal(); };
  d.open_skin_modal = [this] { _open_skin_modal(); };
  d.open_skin_dirs_modal = [this] { _open_skin_dirs_modal(); };
  d.open_setting_modal = [this](const std::string& preset) { _open_setting_modal(preset); };
  d.open_about_modal = [this] { _open_about_modal(); };
  d.open_quick_start_guide = [this] { _open_quick_start_guide(); };
  d.dismiss_startup_help = [this] { _dismiss_startup_help(); };
  d.modal_click = [this](LegacyModal& m, int x, int y, int b) { return modal_handle_click(ui_, m, x, y, b); };
  d.modal_scroll = [this](LegacyModal& m, const SDL_Event& ev, int x, int y) {
    return modal_handle_scroll(ui_, m, ev, x, y);
  };
  return d;
}

void WindowUi::handle_events() { input_._handle_events(); }

bool WindowUi::mb_should_show() { return menu_bar_._mb_should_show(); }

void WindowUi::draw_menubar() { menu_bar_._draw_menubar(); }

void WindowUi::draw_modal() { _draw_modal(ui_); }

// A frame is wanted while either the bar or the open dialog changes by itself.
bool WindowUi::animating() { return menu_bar_.animating() || dialog_animates(ui_); }

bool WindowUi::panel_open() { return menu_bar_.panel_open(); }

void WindowUi::window_opened() { menu_bar_.window_opened(); }

void WindowUi::forget_drawings() { menu_bar_.forget_drawings(); }

// Only the menu bar supplies a deadline; the dialogs add none.
std::optional<std::int64_t> WindowUi::next_deadline_ns() { return menu_bar_.next_deadline_ns(); }

// Unlike the guarded openers below, the About and firmware-check openers do not test for a forced
// firmware offer.
void WindowUi::_open_about_modal() { tavrel::_open_about_modal(ui_); }

void WindowUi::_open_fw_check_modal() { tavrel::_open_fw_check_modal(ui_); }

// A forced firmware offer stays until it is answered: no other dialog replaces it.
void WindowUi::_open_skin_modal(const std::optional<std::string>& ctrl_type) {
  if (!forced_fw_offer_showing(ui_)) tavrel::_open_skin_modal(ui_, ctrl_type);
}

void WindowUi::_open_setting_modal(const std::string& preset) {
  if (!forced_fw_offer_showing(ui_)) tavrel::_open_setting_modal(ui_, preset);
}

void WindowUi::_open_skin_dirs_modal() {
  if (!forced_fw_offer_showing(ui_)) tavrel::_open_skin_dirs_modal(ui_);
}

void WindowUi::_open_menu_combo_modal() {
  if (!forced_fw_offer_showing(ui_)) tavrel::_open_menu_combo_modal(ui_);
}

// The guide and its dismissal also open or close without the forced-offer test.
void WindowUi::_open_quick_start_guide() { tavrel::_open_quick_start_guide(ui_); }

void WindowUi::_dismiss_startup_help() { tavrel::_dismiss_startup_help(ui_); }

// A port error that arrives while a forced firmware offer is up is dropped, not held for later.
void WindowUi::open_port_error_modal(const std::string& port, const std::string& error) {
  if (!forced_fw_offer_showing(ui_)) _open_port_error_modal(ui_, port, error);
}

// The remaining members forward to the free functions with the shared context.
bool WindowUi::needs_first_run_skins_wizard() { return _needs_first_run_skins_wizard(ui_); }

void WindowUi::open_first_run_skins_modal() { _open_first_run_skins_modal(ui_); }

void WindowUi::open_startup_help_modal() { _open_startup_help_modal(ui_); }

bool WindowUi::is_skipped_app_update(const Json& info) { return _is_skipped_app_update(ui_, info); }

bool WindowUi::is_skipped_fw_update(const Json& info) { return _is_skipped_fw_update(ui_, info); }

void WindowUi::open_update_modal(const Json& info) { _open_update_modal(ui_, info); }

void WindowUi::open_fw_update_modal(const Json& info) { _open_fw_update_modal(ui_, info); }

}  // namespace tavrel
