/*
 * Draws the dialog widgets and turns pointer positions into hover states and click actions for one
 * frame's panel of them. Widgets are laid out in design coordinates. ModalPanel maps a GUI point
 * into those coordinates by subtracting the panel origin and scaling by design size over panel
 * size, then asks each widget's contains. hover_flags and click share that mapping, but click also
 * rejects points outside the panel rectangle. Every piece of text is rendered with the owner's
 * _mb_font.
 */
#include "ui/modal_ui.h"

#include <algorithm>
#include <cmath>

#include "render/render_math.h"
#include "render/sdl_util.h"
#include "render/text.h"
#include "render/ui_view.h"

namespace tavrel {

namespace {

// Renders text in the owner's widget font and blits it with its top left at (x, y);
// answers the rendered size.
std::pair<int, int> blit_text(SDL_Surface* panel, UiView& owner, const std::string& text, const Rgb& col, int x,
                              int y) {
  SurfacePtr t = render_text(owner._mb_font, text, col);
  // A failed render reports a zero size, which LinkWidget uses to skip its underline.
  if (!t) return {0, 0};
  blit_at(t.get(), panel, x, y);
  return {t->w, t->h};
}

// Centres by floor division of the leftover space: a 41 px wide text in a 100 px wide rect starts
// 29 px in. Text wider than the rect gets a negative offset and overhangs both sides.
void blit_text_centred(SDL_Surface* panel, UiView& owner, const std::string& text, const Rgb& col,
                       const SDL_Rect& r) {
  SurfacePtr t = render_text(owner._mb_font, text, col);
  if (!t) return;
  blit_at(t.get(), panel, r.x + floor_div(r.w - t->w, 2), r.y + floor_div(r.h - t->h, 2));
}

}  // namespace

void ButtonWidget::draw(SDL_Surface* panel, UiView& owner, bool hovered) const {
  // Disabled wins over hover, so a disabled button never shows hover_col.
  Rgb bg = enabled ? (hovered ? hover_col : normal_col) : disabled_col;
  Rgb fg = enabled ? text_col : Rgb{145, 145, 160};
  draw_rounded_rect(panel, rect, rgba(bg), border_radius, 0);
  blit_text_centred(panel, owner, text, fg, rect);
}

void LinkWidget::draw(SDL_Surface* panel, UiView& owner, bool hovered) const {
  auto [tw, th] = blit_text(panel, owner, text, hovered ? hover_col : normal_col, rect.x, rect.y);
  if (tw <= 0) return;
  // The underline keeps the normal colour while the text lights up.
  draw_line(panel, rect.x, rect.y + th, rect.x + tw, rect.y + th, rgba(normal_col), 1);
}

void CheckBoxWidget::draw(SDL_Surface* panel, UiView& owner, bool hovered) const {
  const int bx = rect.x;
  // The box is centred vertically in the rect, and the label sits 8 px to the right of the box,
  // also centred.
  const int by = rect.y + floor_div(rect.h - _box_size, 2);
  SDL_Rect box{bx, by, _box_size, _box_size};
  draw_rounded_rect(panel, box, Rgba{60, 65, 80, 255}, 2, 0);
  draw_rounded_rect(panel, box, hovered ? Rgba{130, 140, 165, 255} : Rgba{95, 100, 120, 255}, 2, 1);
  if (checked) {
    const Rgba tick{80, 200, 120, 255};
    // Two 2 px strokes form the tick: from the left side down to the bottom point, then up to the
    // upper right. Their offsets are sized for the 14 px box.
    draw_line(panel, bx + 2, by + 7, bx + 5, by + 11, tick, 2);
    draw_line(panel, bx + 5, by + 11, bx + 12, by + 3, tick, 2);
  }
  SurfacePtr t = render_text(owner._mb_font, label, hovered ? Rgb{230, 230, 245} : Rgb{200, 200, 215});
  if (t) blit_at(t.get(), panel, bx + _box_size + 8, rect.y + floor_div(rect.h - t->h, 2));
}

void ToggleButtonWidget::draw(SDL_Surface* panel, UiView& owner, bool hovered) const {
  Rgb bg, fg;
  if (!enabled) {
    bg = {55, 55, 55};
    fg = {120, 120, 140};
  } else {
    bg = is_on ? Rgb{60, 150, 60} : Rgb{90, 90, 90};
    if (hovered)
      for (int& ch : bg) ch = std::min(255, ch + 30);
    fg = {255, 255, 255};
  }
  draw_rounded_rect(panel, rect, rgba(bg), 4, 0);
  blit_text_centred(panel, owner, is_on ? "ON" : "OFF", fg, rect);
}

void TabWidget::draw(SDL_Surface* panel, UiView& owner, bool hovered) const {
  Rgb fill = is_active ? Rgb{70, 110, 180} : (hovered ? Rgb{60, 60, 60} : Rgb{48, 48, 48});
  draw_rounded_rect(panel, rect, rgba(fill), 4, 0);
  draw_rounded_rect(panel, rect, Rgba{95, 95, 95, 255}, 4, 1);
  blit_text_centred(panel, owner, text, {235, 235, 245}, rect);
}

bool ImageButtonWidget::contains(int x, int y) const {
  // A supplied hit test replaces the rectangle test entirely, so the result depends only on what
  // that function answers for the point.
  if (_hit_test_fn) return _hit_test_fn(rect, ctrl_type, btn_name, x, y);
  return rect_contains(rect, x, y);
}

int ImageButtonWidget::opacity(bool hovered) const {
  // Selected images are opaque and dim slightly on hover; unselected ones are nearly invisible at
  // 30 and rise to 110 on hover.
  if (is_selected) return hovered ? 175 : 255;
  return hovered ? 110 : 30;
}

void ImageButtonWidget::draw(SDL_Surface* panel, UiView&, bool hovered) const {
  if (!image) return;
  blit_with_alpha(image, panel, rect.x, rect.y, opacity(hovered));
}

ModalPanel::ModalPanel(SDL_Rect panel_rect_gui, std::function<void()> set_hand_cursor,
                       std::optional<std::pair<double, double>> design_size)
    : panel_rect_gui(panel_rect_gui), _set_hand_cursor(std::move(set_hand_cursor)) {
  // Each design side is truncated, clamped to 1..1e9 and set to 1 when not finite, so it is always
  // at least 1 and fits in an int: 640.9 gives 640, and -3 gives 1.
  auto side = [](double v) {
    if (!std::isfinite(v)) return 1;
    return static_cast<int>(std::max(1.0, std::min(std::trunc(v), 1e9)));
  };
  if (design_size) {
    _design_w = side(design_size->first);
    _design_h = side(design_size->second);
  } else {
    // Without a design size, the scale factors below come out as 1 for any panel with positive
    // width and height.
    _design_w = std::max(1, panel_rect_gui.w);
    _design_h = std::max(1, panel_rect_gui.h);
  }
}

std::pair<int, int> ModalPanel::_to_local_design(int mx_g, int my_g) const {
  double lx = static_cast<double>(mx_g) - panel_rect_gui.x;
  double ly = static_cast<double>(my_g) - panel_rect_gui.y;
  // An empty panel skips scaling and yields plain offsets. Example: a panel at x=100 with width
  // 200 and design width 400 maps GUI x=150 to (150-100)*2 = 100.
  if (panel_rect_gui.w > 0 && panel_rect_gui.h > 0) {
    lx *= static_cast<double>(_design_w) / panel_rect_gui.w;
    ly *= static_cast<double>(_design_h) / panel_rect_gui.h;
  }
  return {static_cast<int>(std::trunc(lx)), static_cast<int>(std::trunc(ly))};
}

std::vector<bool> ModalPanel::hover_flags(int mx_g, int my_g) const {
  auto [x, y] = _to_local_design(mx_g, my_g);
  std::vector<bool> out;
  out.reserve(_widgets.size());
  // Only the first enabled exclusive-hover widget under the point, in adding order, is hovered.
  // Ordinary widgets are each hovered whenever they contain the point, even where they overlap.
  bool excl_taken = false;
  for (const auto& w : _widgets) {
    bool raw = w->enabled && w->contains(x, y);
    bool hovered = raw;
    if (w->exclusive_hover()) {
      hovered = raw && !excl_taken;
      if (hovered) excl_taken = true;
    }
    out.push_back(hovered);
  }
  return out;
}

void ModalPanel::draw_widgets(SDL_Surface* panel, UiView& owner, int mx_g, int my_g) const {
  std::vector<bool> hovered = hover_flags(mx_g, my_g);
  for (std::size_t i = 0; i < _widgets.size(); ++i) {
    const ModalWidget& w = *_widgets[i];
    // The cursor callback may run once for each hovered widget that wants it in the same frame.
    if (hovered[i] && w.wants_hand_cursor && _set_hand_cursor) _set_hand_cursor();
    w.draw(panel, owner, hovered[i]);
  }
}

std::optional<WidgetAction> ModalPanel::click(int mx_g, int my_g) const {
  // Unlike hover_flags, a click outside the panel rectangle hits nothing, even if a widget's
  // design rect would contain the mapped point.
  if (!rect_contains(panel_rect_gui, mx_g, my_g)) return std::nullopt;
  auto [x, y] = _to_local_design(mx_g, my_g);
  // Exclusive-hover widgets are checked first, in adding order, matching hover_flags. Ordinary
  // widgets are then searched from the last added, which is drawn on top.
  for (const auto& w : _widgets)
    if (w->exclusive_hover() && w->enabled && w->contains(x, y)) return w->get_action();
  for (auto it = _widgets.rbegin(); it != _widgets.rend(); ++it) {
    const auto& w = *it;
    if (!w->exclusive_hover() && w->enabled && w->contains(x, y)) return w->get_action();
  }
  return std::nullopt;
}

}  // namespace tavrel
