#pragma once
// The dialog framework of the window's own interface: opening a dialog, sizing and drawing
// its panel, converting between window, GUI and design coordinates, routing clicks and
// wheel turns to it, and carrying out its widgets' actions.
//
// How a dialog is built on it (all on the render thread; `ui` is the UiContext):
//
//   Opening: build a Json state map and put the dialog object in the slot:
//     ui._open_modal(_make_modal("about", Json::object(), [&ui](ModalState& m) { draw_about(ui, m); }));
//   (click/scroll callbacks, outside_dismiss and an alpha callback follow as optional
//   arguments). The dialog keeps a copy of the map with "type" set; callbacks get the
//   ModalState, never the dialog object. Non-JSON things (images, the cancel signal) go in
//   ModalState::objects / cancel_event.
//
//   Drawing, once per frame (the draw callback):
//     ModalFrame f = begin_modal_frame(ui, m, 420, 420, 220, 220, "About");
//       // = dims the GUI layer in the dialog type's look, sizes the panel
//       //   (_modal_panel_size, _modal_design_size), centres it, makes the panel surface
//       //   (fill + outline), draws the title bar, takes the pointer and begins the widget
//       //   panel (_begin_modal_panel). Or do those steps yourself with the functions below.
//     // draw content on f.panel in design pixels (0..f.panel_w, 0..f.panel_h), e.g. with
//     // render_text(ui._mb_font, ...) and blit_at; add widgets:
//     f.ui->emplace<ButtonWidget>(SDL_Rect{300, 180, 100, 28}, "Close", Rgb{70, 70, 90},
//                                 Rgb{90, 90, 115}, Rgb{255, 255, 255}, Rgb{65, 65, 65}, true,
//                                 WidgetAction{"close_modal"});
//     end_modal_frame(ui, m, f);   // draw_widgets with hover, then _blit_modal_panel
//     // after it, _modal_abs_rect(m, design_rect) gives this frame's GUI rectangles.
//   A dialog whose height follows its content calls _modal_panel_size/_modal_design_size
//   twice (nominal height first, then the measured one) and can pass the result to
//   begin_modal_frame_sized.
//
//   Clicks and wheel turns: the input routing calls modal_handle_click / modal_handle_scroll;
//   a click outside the panel closes the dialog when outside_dismiss is set; a primary click
//   on a widget runs _handle_modal_widget_action (modal_actions.cpp) before the dialog's own
//   click callback, which gets GUI coordinates (convert with _modal_local_from_gui).
//
//   Dialog-specific services the dispatcher calls are hooks a dialog fills in:
//   ui.modal_hooks.set_skin_modal_type, ui.modal_hooks.start_skins_download (the
//   worker keeps m.shared_from_this() and writes the download keys under m.lock(); the
//   draw callback reads them with m.get, which takes the same lock). The framework itself
//   provides _dismiss_startup_help and _reveal_dir_in_files (below): do not define them again.

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "app/json_value.h"
#include "app/types.h"
#include "render/legacy_modal.h"
#include "render/sdl_util.h"
#include "ui/modal_ui.h"
#include "ui/ui_context.h"

namespace tavrel {

// Height of a dialog's title bar, in dialog design pixels.
inline constexpr int _TITLE_H = 34;

// ---- Opening ----

// A new dialog object: a copy of `state` with "type" = modal_type, and the callbacks. It is
// not shown until the caller puts it in the slot with ui._open_modal (which replaces any
// open dialog).
std::shared_ptr<LegacyModal> _make_modal(const std::string& modal_type, const Json& state, LegacyModal::DrawFn draw_cb,
                                         LegacyModal::ClickFn click_cb = {}, LegacyModal::WheelFn scroll_cb = {},
                                         bool outside_dismiss = true, LegacyModal::AlphaFn get_alpha_cb = {});

// Draws the open dialog, if any (the frame calls it through RenderUi::draw_modal).
void _draw_modal(UiContext& ui);

// ---- Input ----

// A click at GUI (mx_g, my_g) with a mouse button: true when consumed. An outside click
// (when the dialog was drawn) closes the dialog if outside_dismiss and is consumed; other
// buttons are consumed; a primary click goes to the widget's action, then to the click
// callback.
bool modal_handle_click(UiContext& ui, LegacyModal& modal, int mx_g, int my_g, int button);
// A wheel turn with the pointer at GUI (mx_g, my_g): the scroll callback's answer, false
// without one.
bool modal_handle_scroll(UiContext& ui, LegacyModal& modal, const SDL_Event& ev, int mx_g, int my_g);

// ---- Sizing (window and GUI pixels to the panel's target and design size) ----

// (target_w, target_h, ui_scale) for a dialog that wants min..max in window pixels.
std::tuple<int, int, double> _modal_panel_size(const UiContext& ui, int min_w, int max_w, int min_h, int max_h,
                                               bool preserve_aspect_ratio = true, int margin_w = 0, int margin_h = 0);
// Design size = target / max(ui_scale, 1e-6), rounded half to even, each at least 1.
std::pair<int, int> _modal_design_size(int target_w, int target_h, double ui_scale);
// The module's older variants: no margins, no rows 8 and 9 (clamps instead) and a fit scale.
std::tuple<int, int, double> get_modal_panel_size(const UiContext& ui, int min_w, int max_w, int min_h, int max_h);
std::pair<int, int> get_modal_design_size(const UiContext& ui, int target_w, int target_h, double ui_scale);

// The same sizing on plain numbers (what the two above read of the core).
struct ModalSizingInput {
  int win_w = 0, win_h = 0;
  double gui_scale = 1.0;
  int gui_w = 0, gui_h = 0;
};
std::tuple<int, int, double> modal_panel_size(const ModalSizingInput& in, int min_w, int max_w, int min_h, int max_h,
                                              bool preserve_aspect_ratio = true, int margin_w = 0, int margin_h = 0);
std::tuple<int, int, double> modal_panel_size_fit(const ModalSizingInput& in, int min_w, int max_w, int min_h,
                                                  int max_h);

// ---- Panel drawing ----

// The two looks of a dialog frame.
struct DialogLook {
  Rgba overlay;  // dims the GUI layer
  Rgba fill;     // the panel, square corners
  Rgb outline;   // the panel's outline, rounded
  int radius = 0;
};
// "port_error", "menu_combo", "first_run_skins", "update_available", "fw_update_available",
// "fw_check": the dark blue look; every other type ("skin_dirs", "skin", "setting",
// "about") the grey one.
const DialogLook& dialog_look(const std::string& modal_type);
// Covers the whole GUI layer with the look's overlay colour, blended.
void dim_gui(UiContext& ui, const DialogLook& look);
// A panel surface of the design size filled with the look's fill and outlined.
SurfacePtr make_dialog_panel(const DialogLook& look, int panel_w, int panel_h);

// The title bar across the top of the panel (title_h defaults to _TITLE_H).
void _draw_dialog_title(UiContext& ui, SDL_Surface* panel, const std::string& title, int panel_w,
                        std::optional<int> title_h = std::nullopt);
void draw_dialog_title(SDL_Surface* panel, const std::string& title, int panel_w, const UiContext& owner,
                       int title_h = 34);

// A new widget panel for the GUI rectangle (px, py, target) with the design size, kept in
// m.ui_panel; its hand-cursor callback asks the core for the hand (ui._ask_hand_cursor).
std::shared_ptr<ModalPanel> _begin_modal_panel(UiContext& ui, ModalState& m, int px, int py, int panel_w,
                                               int panel_h, std::optional<int> target_w = std::nullopt,
                                               std::optional<int> target_h = std::nullopt);
// Scales the panel to the target size when it differs (filtered), applies the open
// dialog's alpha, blits it onto the GUI layer at (px, py) and records "rect" and
// "_design_size" in m.
void _blit_modal_panel(UiContext& ui, ModalState& m, SDL_Surface* panel, int px, int py, int target_w,
                       int target_h);
// The same without alpha and without touching a state: answers (rect, design size).
std::pair<SDL_Rect, std::pair<int, int>> blit_modal_panel(UiContext& ui, SDL_Surface* panel, int px, int py,
                                                          int target_w, int target_h);

// ---- Coordinates ----

// The GUI point in design pixels of the last drawn frame; nothing outside "rect" or before
// the first draw.
std::optional<std::pair<int, int>> _modal_local_from_gui(const ModalState& m, int mx_g, int my_g);
// A design rectangle in GUI pixels of the last drawn frame (unchanged before the first draw).
SDL_Rect _modal_abs_rect(const ModalState& m, const SDL_Rect& local_rect);
// A rectangle as dialog state keeps it: [x, y, w, h], integers only.
Json rect_json(const SDL_Rect& r);
std::optional<SDL_Rect> json_rect(const Json& v);
// "rect" and "_design_size" of m, when recorded.
std::optional<SDL_Rect> modal_rect(const ModalState& m);
std::optional<std::pair<int, int>> modal_design_size(const ModalState& m);

// ---- The whole recipe in two calls ----

struct ModalFrame {
  SurfacePtr surface;      // the panel surface, design size
  SDL_Surface* panel = nullptr;  // surface.get()
  int px = 0, py = 0;      // the panel's top left, GUI pixels
  int target_w = 1, target_h = 1;  // shown size, GUI pixels
  int panel_w = 1, panel_h = 1;    // design size
  double ui_scale = 1.0;
  int mx_g = 0, my_g = 0;  // the pointer, GUI pixels
  std::shared_ptr<ModalPanel> ui;  // add the frame's widgets here
};
// Steps 1 to 7: dim, size, centre, panel, title bar (skipped for an empty title), pointer,
// widget panel. The look follows m's "type".
ModalFrame begin_modal_frame(UiContext& ui, ModalState& m, int min_w, int max_w, int min_h, int max_h,
                             const std::string& title, bool preserve_aspect_ratio = true);
// The same with the target size and scale already worked out.
ModalFrame begin_modal_frame_sized(UiContext& ui, ModalState& m, int target_w, int target_h, double ui_scale,
                                   const std::string& title);
// Steps 9 and 10: the widgets with their hover state, then the blit.
void end_modal_frame(UiContext& ui, ModalState& m, ModalFrame& f);

// ---- Actions ----


// Carries out a widget's action on the open dialog whose state is m; false when nothing
// was done (no action, a name the dialog type lacks, a failed condition).
bool _handle_modal_widget_action(UiContext& ui, ModalState& m, const std::optional<WidgetAction>& action);

// The Quick Start Guide's dismissal and the folder reveal the dispatcher uses.
void _dismiss_startup_help(UiContext& ui);
void _reveal_dir_in_files(UiContext& ui, const std::string& dir);

}  // namespace tavrel
