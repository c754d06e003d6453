// The dialog host: opening, drawing, input routing, sizing, panel drawing and coordinates.

#include "ui/modal.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "render/render_math.h"
#include "render/text.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

// std::nearbyint follows the current floating-point rounding mode; under the default
// round-to-nearest mode, halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int round_half_even(double v) { return static_cast<int>(std::nearbyint(v)); }

// Copies the window size, GUI scale and GUI layer size out of the context, so the sizing
// arithmetic below runs on plain numbers.
ModalSizingInput sizing_input(const UiContext& ui) {
  return ModalSizingInput{ui._win_w, ui._win_h, ui._gui_scale, ui._gui_w, ui._gui_h};
}

// Step 4 of the panel size: window pixels to GUI pixels, limited to the GUI layer.
std::pair<int, int> to_gui_size(const ModalSizingInput& in, double out_w, double out_h) {
  // A zero, negative or NaN scale becomes 1e-9 (std::max returns its first argument when the
  // comparison with NaN is false), so the division never divides by zero; the huge results are
  // then cut down by the GUI-layer clamp below.
  const double g = std::max(0.000000001, in.gui_scale);
  // Example: a 841-pixel window width at GUI scale 2 gives 420.5, which rounds half to even to 420
  // GUI pixels.
  int pw = std::max(1, round_half_even(out_w / g));
  int ph = std::max(1, round_half_even(out_h / g));
  // A GUI layer of no pixels still gets a one-pixel panel.
  pw = std::max(1, std::min(pw, in.gui_w));
  ph = std::max(1, std::min(ph, in.gui_h));
  return {pw, ph};
}

}  // namespace

Json rect_json(const SDL_Rect& r) { return Json::array({r.x, r.y, r.w, r.h}); }

// Accepts exactly four elements that are all JSON integers; a float such as 1.0, a missing element
// or a non-array yields nothing rather than a partial rectangle.
std::optional<SDL_Rect> json_rect(const Json& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  for (const Json& e : v)
    if (!e.is_number_integer()) return std::nullopt;
  return SDL_Rect{v[0].get<int>(), v[1].get<int>(), v[2].get<int>(), v[3].get<int>()};
}

// ---- Opening and drawing ----

std::shared_ptr<LegacyModal> _make_modal(const std::string& modal_type, const Json& state, LegacyModal::DrawFn draw_cb,
                                         LegacyModal::ClickFn click_cb, LegacyModal::WheelFn scroll_cb,
                                         bool outside_dismiss, LegacyModal::AlphaFn get_alpha_cb) {
  return std::make_shared<LegacyModal>(modal_type, state, std::move(draw_cb), std::move(click_cb),
                                       std::move(scroll_cb), outside_dismiss, std::move(get_alpha_cb));
}

void _draw_modal(UiContext& ui) {
  // The draw callback may close or replace the dialog; keep this one alive meanwhile.
  std::shared_ptr<LegacyModal> keep = ui._modal;
  if (keep) keep->draw(ui);
}

// ---- Input ----

bool modal_handle_click(UiContext& ui, LegacyModal& modal, int mx_g, int my_g, int button) {
  // The dispatcher may close the dialog while this runs.
  std::shared_ptr<LegacyModal> keep = ui._modal.get() == &modal ? ui._modal : nullptr;
  // Holding the state pointer keeps the ModalState alive even if the dialog is closed by a widget
  // action or the click callback during this call.
  std::shared_ptr<ModalState> st = modal.state;
  ModalState& m = *st;

  // The outside test only runs once a draw has recorded "rect"; before the first draw, every click
  // falls through to the widget and callback steps.
  if (std::optional<SDL_Rect> r = modal_rect(m); r && !rect_contains(*r, mx_g, my_g)) {
    // Closes only when this dialog is still the one in the slot, so a stale dialog object cannot
    // close its replacement.
    if (modal._outside_dismiss && ui._modal.get() == &modal) ui._close_modal();
    // An outside click is consumed whether or not it closed anything, so it never reaches what
    // lies under the dialog.
    return true;
  }
  // Any button other than the primary one, inside the panel, is swallowed without effect.
  if (button != 1) return true;
  if (std::shared_ptr<ModalPanel> panel = m.ui_panel) {
    // The widget hit (possibly none) goes to the action dispatcher; only when it reports nothing
    // done does the dialog's own click callback get the click.
    if (_handle_modal_widget_action(ui, m, panel->click(mx_g, my_g))) return true;
  }
  // Without a click callback an unhandled primary click is reported as not consumed.
  if (!modal._click_cb) return false;
  return modal._click_cb(m, mx_g, my_g);
}

bool modal_handle_scroll(UiContext&, LegacyModal& modal, const SDL_Event& ev, int mx_g, int my_g) {
  if (!modal._scroll_cb) return false;
  // The state pointer is held in a local so the ModalState outlives the callback even if that
  // callback closes the dialog.
  std::shared_ptr<ModalState> st = modal.state;
  LegacyModal::WheelFn cb = modal._scroll_cb;
  return cb(*st, ev, mx_g, my_g);
}

// ---- Sizing ----

std::tuple<int, int, double> modal_panel_size(const ModalSizingInput& in, int min_w, int max_w, int min_h, int max_h,
                                              bool preserve_aspect_ratio, int margin_w, int margin_h) {
  // The bounds are normalised first: each minimum is at least 1 and each maximum at least its
  // minimum, so min_w 0 with max_w -5 becomes 1..1.
  min_w = std::max(1, min_w);
  max_w = std::max(min_w, max_w);
  min_h = std::max(1, min_h);
  max_h = std::max(min_h, max_h);
  const double mnw = min_w, mxw = max_w, mnh = min_h, mxh = max_h;
  // The usable window area after the margins, never below one pixel, so the ratios below never
  // divide by zero.
  const double ww = std::max(1.0, static_cast<double>(in.win_w) - margin_w);
  const double wh = std::max(1.0, static_cast<double>(in.win_h) - margin_h);
  const bool par = preserve_aspect_ratio;
  // Strictly between the bounds; a window exactly at a bound falls into the at-or-over-max or
  // at-or-under-min rows.
  const bool w_mid = mnw < ww && ww < mxw, h_mid = mnh < wh && wh < mxh;

  double out_w = ww, out_h = wh;
  if (ww >= mxw && wh >= mxh) {
    out_w = mxw, out_h = mxh;
  } else if (ww >= mxw && h_mid) {
    out_w = mxw, out_h = wh;
  } else if (wh >= mxh && w_mid) {
    out_w = ww, out_h = mxh;
  } else if (ww >= mxw && wh <= mnh) {
    double s = wh / mnh;
    out_w = par ? mxw * s : mxw, out_h = wh;
  } else if (wh >= mxh && ww <= mnw) {
    double s = ww / mnw;
    out_w = ww, out_h = par ? mxh * s : mxh;
  } else if (w_mid && h_mid) {
    out_w = ww, out_h = wh;
  } else if (ww <= mnw && wh <= mnh) {
    // Example: minimum 220x220 and a 110x165 window: s = min(0.5, 0.75) = 0.5, giving 110x110 with
    // aspect kept or 110x165 without.
    double s = std::min(ww / mnw, wh / mnh);
    out_w = par ? mnw * s : ww, out_h = par ? mnh * s : wh;
  } else if (ww <= mnw && h_mid) {
    double s = ww / mnw;
    // Since s = ww / mnw, the width always comes out as ww; with aspect kept the height shrinks by
    // the same ratio, e.g. 110 wide of 220 with height 300 gives 110x150.
    out_w = mnw * s, out_h = par ? wh * s : wh;
  } else {  // wh <= mnh and the width strictly between its bounds
    double s = wh / mnh;
    out_w = par ? ww * s : ww, out_h = mnh * s;
  }

  auto [pw, ph] = to_gui_size(in, out_w, out_h);
  double ui_scale = 1.0;
  // The scale drops below 1 only when the usable area is smaller than a minimum; then it is the
  // smaller output-to-minimum ratio, e.g. 110x110 against 220x220 gives 0.5, which makes
  // _modal_design_size draw a 220-pixel design panel shown at half size.
  if (!(ww >= mnw && wh >= mnh)) ui_scale = std::clamp(std::min(out_w / mnw, out_h / mnh), 0.0, 1.0);
  return {pw, ph, ui_scale};
}

// Unlike modal_panel_size it ignores margins, always scales in the fourth and fifth rows, clamps
// in the last row, and its third value is the fit against the maximum rather than the minimum.
std::tuple<int, int, double> modal_panel_size_fit(const ModalSizingInput& in, int min_w, int max_w, int min_h,
                                                  int max_h) {
  min_w = std::max(1, min_w);
  max_w = std::max(min_w, max_w);
  min_h = std::max(1, min_h);
  max_h = std::max(min_h, max_h);
  const double mnw = min_w, mxw = max_w, mnh = min_h, mxh = max_h;
  const double ww = std::max(1.0, static_cast<double>(in.win_w));
  const double wh = std::max(1.0, static_cast<double>(in.win_h));
  const bool w_mid = mnw < ww && ww < mxw, h_mid = mnh < wh && wh < mxh;

  double out_w = 0, out_h = 0;
  if (ww >= mxw && wh >= mxh) {
    out_w = mxw, out_h = mxh;
  } else if (ww >= mxw && h_mid) {
    out_w = mxw, out_h = wh;
  } else if (wh >= mxh && w_mid) {
    out_w = ww, out_h = mxh;
  } else if (ww >= mxw && wh <= mnh) {
    out_w = mxw * (wh / mnh), out_h = wh;
  } else if (wh >= mxh && ww <= mnw) {
    out_w = ww, out_h = mxh * (ww / mnw);
  } else if (w_mid && h_mid) {
    out_w = ww, out_h = wh;
  } else if (ww <= mnw && wh <= mnh) {
    double s = std::min(ww / mnw, wh / mnh);
    out_w = mnw * s, out_h = mnh * s;
  } else {
    // Here one side is at or below its minimum while the other is between its bounds; each side is
    // clamped into its bounds, so a 110-wide window with a 220 minimum yields a 220 width that can
    // exceed the window before the GUI-layer clamp.
    out_w = std::min(std::max(ww, mnw), mxw);
    out_h = std::min(std::max(wh, mnh), mxh);
  }
  auto [pw, ph] = to_gui_size(in, out_w, out_h);
  // Example: a 210x420 output against a 420x420 maximum gives a fit of 0.5.
  double fit = std::clamp(std::min(out_w / mxw, out_h / mxh), 0.0, 1.0);
  return {pw, ph, fit};
}

std::tuple<int, int, double> _modal_panel_size(const UiContext& ui, int min_w, int max_w, int min_h, int max_h,
                                               bool preserve_aspect_ratio, int margin_w, int margin_h) {
  return modal_panel_size(sizing_input(ui), min_w, max_w, min_h, max_h, preserve_aspect_ratio, margin_w, margin_h);
}

std::tuple<int, int, double> get_modal_panel_size(const UiContext& ui, int min_w, int max_w, int min_h, int max_h) {
  return modal_panel_size_fit(sizing_input(ui), min_w, max_w, min_h, max_h);
}

std::pair<int, int> _modal_design_size(int target_w, int target_h, double ui_scale) {
  // NaN and any scale below 1e-6 become 1e-6, so the division below is always by a positive
  // number.
  const double s = std::isnan(ui_scale) ? 0.000001 : std::max(0.000001, ui_scale);
  auto side = [&](int t) {
    // Example: target 110 at scale 0.5 gives a 220 design side; results of a billion or more are
    // capped there before the int conversion, and anything below 1 becomes 1.
    double v = std::nearbyint(t / s);
    return v >= 1e9 ? 1000000000 : std::max(1, static_cast<int>(v));
  };
  return {side(target_w), side(target_h)};
}

std::pair<int, int> get_modal_design_size(const UiContext&, int target_w, int target_h, double ui_scale) {
  return _modal_design_size(target_w, target_h, ui_scale);
}

// ---- Panel drawing ----

const DialogLook& dialog_look(const std::string& modal_type) {
  static const DialogLook blue{{0, 0, 0, 175}, {34, 34, 40, 248}, {95, 95, 115}, 8};
  static const DialogLook grey{{0, 0, 0, 160}, {40, 40, 40, 240}, {80, 80, 80}, 6};
  // An exact match against the six type names; every other string, the empty one included, gets
  // the grey look.
  for (const char* t : {"port_error", "menu_combo", "first_run_skins", "update_available", "fw_update_available",
                        "fw_check"})
    if (modal_type == t) return blue;
  return grey;
}

void dim_gui(UiContext& ui, const DialogLook& look) {
  // Nothing is drawn without a GUI target or on an empty layer.
  if (!ui._gui_target || ui._gui_w <= 0 || ui._gui_h <= 0) return;
  // The overlay is the same from frame to frame while the window keeps its size: keep it
  // (render thread only) instead of making a window-sized surface sixty times a second.
  static thread_local SurfacePtr dim;
  static thread_local Rgba dim_color{};
  // The cached overlay is rebuilt only when the layer size or overlay colour changes; it is
  // thread_local, so each thread keeps its own copy.
  if (!dim || dim->w != ui._gui_w || dim->h != ui._gui_h || !(dim_color == look.overlay)) {
    dim = make_alpha_surface(ui._gui_w, ui._gui_h);
    fill_surface(dim.get(), look.overlay);
    dim_color = look.overlay;
  }
  blit_at(dim.get(), ui._gui_target, 0, 0);
}

SurfacePtr make_dialog_panel(const DialogLook& look, int panel_w, int panel_h) {
  // Each side is at least one pixel; the outline is drawn over the fill along the surface's full
  // edges with the look's corner radius.
  SurfacePtr panel = make_alpha_surface(std::max(1, panel_w), std::max(1, panel_h));
  fill_surface(panel.get(), look.fill);
  draw_rounded_rect(panel.get(), SDL_Rect{0, 0, panel->w, panel->h}, rgba(look.outline), look.radius, 1);
  return panel;
}

void draw_dialog_title(SDL_Surface* panel, const std::string& title, int panel_w, const UiContext& owner,
                       int title_h) {
  // A null panel is ignored.
  if (!panel) return;
  fill_rect(panel, SDL_Rect{0, 0, panel_w, title_h}, Rgba{28, 28, 42, 255});
  draw_line(panel, 0, title_h - 1, panel_w, title_h - 1, Rgba{90, 90, 120, 255}, 1);
  SurfacePtr t = render_text(owner._dlg_title_font, title, {255, 215, 80});
  // The title sits 12 pixels from the left and is centred in the bar: text 17 pixels high in a
  // 34-pixel bar lands at y = 8; if rendering fails, the bar and its bottom line are still drawn.
  if (t) blit_at(t.get(), panel, 12, floor_div(title_h - t->h, 2));
}

void _draw_dialog_title(UiContext& ui, SDL_Surface* panel, const std::string& title, int panel_w,
                        std::optional<int> title_h) {
  draw_dialog_title(panel, title, panel_w, ui, title_h.value_or(_TITLE_H));
}

std::shared_ptr<ModalPanel> _begin_modal_panel(UiContext& ui, ModalState& m, int px, int py, int panel_w,
                                               int panel_h, std::optional<int> target_w, std::optional<int> target_h) {
  // Without a target the widget panel's GUI size equals the design size, a scale of 1.
  const int tw = target_w.value_or(panel_w), th = target_h.value_or(panel_h);
  UiContext* owner = &ui;
  // The cursor callback holds a raw pointer to ui, so the panel must not outlive the context that
  // created it.
  auto panel = std::make_shared<ModalPanel>(
      SDL_Rect{px, py, tw, th}, [owner] { owner->_ask_hand_cursor(); },
      std::make_pair(static_cast<double>(panel_w), static_cast<double>(panel_h)));
  // Each frame's panel replaces the previous one in the state; modal_handle_click reads this
  // pointer for widget hits.
  m.ui_panel = panel;
  return panel;
}

namespace {

// The panel at the target size: itself when it already has it, else a filtered copy.
SurfacePtr scaled_panel(SDL_Surface* panel, int target_w, int target_h, SDL_Surface*& use) {
  // use points at the original when no scaling is needed, and the function then returns null;
  // otherwise the caller must keep the returned surface alive while it uses use.
  use = panel;
  if (!panel || (panel->w == target_w && panel->h == target_h)) return nullptr;
  SurfacePtr scaled = scale_smooth(panel, target_w, target_h);
  if (scaled) SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_BLEND);
  // If scaling fails, use becomes null and the callers blit nothing.
  use = scaled.get();
  return scaled;
}

}  // namespace

void _blit_modal_panel(UiContext& ui, ModalState& m, SDL_Surface* panel, int px, int py, int target_w,
                       int target_h) {
  std::optional<int> alpha;
  // The alpha comes from whichever dialog is in the slot, not from m; with no open dialog the
  // panel is drawn opaque.
  if (std::shared_ptr<LegacyModal> open = ui._modal) {
    try {
      alpha = open->get_alpha(ui);
    } catch (const std::exception&) {
      alpha.reset();  // a failing alpha callback leaves the panel opaque
    }
  }
  SDL_Surface* use = nullptr;
  SurfacePtr scaled = scaled_panel(panel, target_w, target_h, use);
  if (use && ui._gui_target) {
    // The callback's answer is clamped to 0..255; only values below 255 take the alpha blit.
    const int a = alpha ? std::clamp(*alpha, 0, 255) : 255;
    if (a < 255)
      blit_with_alpha(use, ui._gui_target, px, py, a);
    else
      blit_at(use, ui._gui_target, px, py);
  }
  // A worker may be writing other keys of this map (the example-skins download).
  auto guard = m.lock();
  // The rectangle and design size are recorded even when nothing was blitted; they drive the
  // outside-click test and both coordinate conversions until the next frame.
  m["rect"] = Json::array({px, py, target_w, target_h});
  m["_design_size"] = Json::array({panel ? panel->w : 0, panel ? panel->h : 0});
}

std::pair<SDL_Rect, std::pair<int, int>> blit_modal_panel(UiContext& ui, SDL_Surface* panel, int px, int py,
                                                          int target_w, int target_h) {
  SDL_Surface* use = nullptr;
  SurfacePtr scaled = scaled_panel(panel, target_w, target_h, use);
  if (use && ui._gui_target) blit_at(use, ui._gui_target, px, py);
  // Hands back the rectangle and design size that _blit_modal_panel would record, with 0x0 for a
  // null panel.
  return {SDL_Rect{px, py, target_w, target_h}, {panel ? panel->w : 0, panel ? panel->h : 0}};
}

// ---- Coordinates ----

std::optional<SDL_Rect> modal_rect(const ModalState& m) {
  auto guard = m.lock();
  auto it = m.map.find("rect");
  if (it == m.map.end()) return std::nullopt;
  // A malformed "rect" gives nothing, like a missing one.
  return json_rect(*it);
}

std::optional<std::pair<int, int>> modal_design_size(const ModalState& m) {
  auto guard = m.lock();
  auto it = m.map.find("_design_size");
  // Any JSON number passes here, and get<int> converts it, unlike json_rect, which wants integers.
  if (it == m.map.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
    return std::nullopt;
  return std::make_pair((*it)[0].get<int>(), (*it)[1].get<int>());
}

std::optional<std::pair<int, int>> _modal_local_from_gui(const ModalState& m, int mx_g, int my_g) {
  std::optional<SDL_Rect> r = modal_rect(m);
  if (!r || !rect_contains(*r, mx_g, my_g)) return std::nullopt;
  // Without a recorded design size the mapping is 1:1.
  auto [dw, dh] = modal_design_size(m).value_or(std::make_pair(r->w, r->h));
  double lx = (mx_g - r->x) * (static_cast<double>(dw) / r->w);
  double ly = (my_g - r->y) * (static_cast<double>(dh) / r->h);
  // Example: rect (100, 50, 210, 210) with a 420x420 design maps GUI (205, 155) to (210, 210); the
  // offsets are non-negative inside the rect, so truncation acts as floor.
  return std::make_pair(static_cast<int>(std::trunc(lx)), static_cast<int>(std::trunc(ly)));
}

SDL_Rect _modal_abs_rect(const ModalState& m, const SDL_Rect& local_rect) {
  std::optional<SDL_Rect> r = modal_rect(m);
  if (!r) return local_rect;
  auto [dw, dh] = modal_design_size(m).value_or(std::make_pair(r->w, r->h));
  // A zero design size is treated as 1, so the ratios stay finite.
  const double sx = r->w / std::max(1.0, static_cast<double>(dw));
  const double sy = r->h / std::max(1.0, static_cast<double>(dh));
  // Example: design (300, 180, 100, 28) in rect (100, 50, 210, 210) with a 420x420 design gives
  // (250, 140, 50, 14); width and height never drop below 1.
  return SDL_Rect{r->x + round_half_even(local_rect.x * sx), r->y + round_half_even(local_rect.y * sy),
                  std::max(1, round_half_even(local_rect.w * sx)), std::max(1, round_half_even(local_rect.h * sy))};
}

// ---- The recipe ----

ModalFrame begin_modal_frame_sized(UiContext& ui, ModalState& m, int target_w, int target_h, double ui_scale,
                                   const std::string& title) {
  // A missing or non-string "type" selects the grey look.
  const DialogLook& look = dialog_look(m.get("type", "").is_string() ? m.get("type", "").get<std::string>() : "");
  // The dimming goes onto the GUI layer before the panel is made, so the panel later covers it.
  dim_gui(ui, look);
  ModalFrame f;
  f.target_w = target_w;
  f.target_h = target_h;
  f.ui_scale = ui_scale;
  std::tie(f.panel_w, f.panel_h) = _modal_design_size(target_w, target_h, ui_scale);
  // Centring uses floored division; a target larger than the layer gives a negative origin, e.g.
  // layer 640 and target 210 give 215.
  f.px = floor_div(ui._gui_w - target_w, 2);
  f.py = floor_div(ui._gui_h - target_h, 2);
  f.surface = make_dialog_panel(look, f.panel_w, f.panel_h);
  f.panel = f.surface.get();
  if (!title.empty()) _draw_dialog_title(ui, f.panel, title, f.panel_w);
  // The pointer is converted from main-window to GUI coordinates once here and reused for the
  // widget hover in end_modal_frame.
  std::tie(f.mx_g, f.my_g) = ui._to_gui_pos(ui._main_mouse_pos.first, ui._main_mouse_pos.second);
  f.ui = _begin_modal_panel(ui, m, f.px, f.py, f.panel_w, f.panel_h, f.target_w, f.target_h);
  return f;
}

ModalFrame begin_modal_frame(UiContext& ui, ModalState& m, int min_w, int max_w, int min_h, int max_h,
                             const std::string& title, bool preserve_aspect_ratio) {
  // No margins are passed, so the defaults of 0 apply.
  auto [tw, th, s] = _modal_panel_size(ui, min_w, max_w, min_h, max_h, preserve_aspect_ratio);
  return begin_modal_frame_sized(ui, m, tw, th, s, title);
}

void end_modal_frame(UiContext& ui, ModalState& m, ModalFrame& f) {
  // The widgets are drawn onto the design-size panel before it is scaled and blitted, with hover
  // taken from the pointer recorded at the frame's start.
  if (f.ui) f.ui->draw_widgets(f.panel, ui, f.mx_g, f.my_g);
  _blit_modal_panel(ui, m, f.panel, f.px, f.py, f.target_w, f.target_h);
}

}  // namespace tavrel
