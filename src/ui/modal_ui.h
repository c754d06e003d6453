#pragma once
// Dialog widgets and the per-frame widget panel. Widgets are small values made anew by a
// dialog's draw callback in every frame, laid out in the dialog's design coordinates; the
// panel draws them with their hover state and tells which one a click lands on.

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/types.h"
#include "ui/pointer_input.h"

namespace tavrel {

class UiView;

// What a click on a widget asks for: the dispatcher's action name and its argument.
struct WidgetAction {
  std::string name;
  Json payload = nullptr;
};

class ModalWidget {
 public:
  explicit ModalWidget(SDL_Rect rect, bool enabled = true, std::optional<WidgetAction> action = std::nullopt,
                       bool wants_hand_cursor = false)
      : rect(rect), enabled(enabled), action(std::move(action)), wants_hand_cursor(wants_hand_cursor) {}
  virtual ~ModalWidget() = default;

  // Image buttons alone: among overlapping ones only the first added is hovered and hit.
  virtual bool exclusive_hover() const { return false; }
  virtual bool contains(int x, int y) const { return rect_contains(rect, x, y); }
  std::optional<WidgetAction> get_action() const { return enabled ? action : std::nullopt; }
  // Draws onto the design surface `panel` with the owner's _mb_font.
  virtual void draw(SDL_Surface* panel, UiView& owner, bool hovered) const = 0;

  SDL_Rect rect;
  bool enabled = true;
  std::optional<WidgetAction> action;
  bool wants_hand_cursor = false;
};

class ButtonWidget : public ModalWidget {
 public:
  ButtonWidget(SDL_Rect rect, std::string text, Rgb normal_col, Rgb hover_col, Rgb text_col = {255, 255, 255},
               Rgb disabled_col = {65, 65, 65}, bool enabled = true, std::optional<WidgetAction> action = std::nullopt,
               int border_radius = 4)
      : ModalWidget(rect, enabled, std::move(action)),
        text(std::move(text)),
        normal_col(normal_col),
        hover_col(hover_col),
        text_col(text_col),
        disabled_col(disabled_col),
        border_radius(border_radius) {}
  void draw(SDL_Surface* panel, UiView& owner, bool hovered) const override;

  std::string text;
  Rgb normal_col, hover_col, text_col, disabled_col;
  int border_radius = 4;
};

class LinkWidget : public ModalWidget {
 public:
  LinkWidget(SDL_Rect rect, std::string text, Rgb normal_col = {120, 180, 255}, Rgb hover_col = {160, 210, 255},
             std::optional<WidgetAction> action = std::nullopt)
      : ModalWidget(rect, true, std::move(action), true),
        text(std::move(text)),
        normal_col(normal_col),
        hover_col(hover_col) {}
  void draw(SDL_Surface* panel, UiView& owner, bool hovered) const override;

  std::string text;
  Rgb normal_col, hover_col;
};

class CheckBoxWidget : public ModalWidget {
 public:
  CheckBoxWidget(SDL_Rect rect, std::string label, bool checked, std::optional<WidgetAction> action = std::nullopt)
      : ModalWidget(rect, true, std::move(action), true), label(std::move(label)), checked(checked) {}
  void draw(SDL_Surface* panel, UiView& owner, bool hovered) const override;

  std::string label;
  bool checked = false;
  static constexpr int _box_size = 14;
};

// ON/OFF toggle button; green when on, grey when off, dimmed when disabled.
class ToggleButtonWidget : public ModalWidget {
 public:
  ToggleButtonWidget(SDL_Rect rect, bool is_on, bool enabled = true, std::optional<WidgetAction> action = std::nullopt)
      : ModalWidget(rect, enabled, std::move(action)), is_on(is_on) {}
  void draw(SDL_Surface* panel, UiView& owner, bool hovered) const override;

  bool is_on = false;
};

class TabWidget : public ModalWidget {
 public:
  TabWidget(SDL_Rect rect, std::string text, bool is_active, std::optional<WidgetAction> action = std::nullopt)
      : ModalWidget(rect, true, std::move(action)), text(std::move(text)), is_active(is_active) {}
  void draw(SDL_Surface* panel, UiView& owner, bool hovered) const override;

  std::string text;
  bool is_active = false;
};

class ImageButtonWidget : public ModalWidget {
 public:
  // (rect, ctrl_type, btn_name, x, y) -> the point lies on the button.
  using HitTestFn = std::function<bool(const SDL_Rect&, const std::string&, const std::string&, int, int)>;

  // `image` (per-pixel alpha) stays the caller's: it must live until the widget is drawn,
  // and is never changed.
  ImageButtonWidget(SDL_Rect rect, SDL_Surface* image, bool is_selected, std::string ctrl_type, std::string btn_name,
                    HitTestFn hit_test_fn = {}, std::optional<WidgetAction> action = std::nullopt)
      : ModalWidget(rect, true, std::move(action)),
        image(image),
        is_selected(is_selected),
        ctrl_type(std::move(ctrl_type)),
        btn_name(std::move(btn_name)),
        _hit_test_fn(std::move(hit_test_fn)) {}
  bool exclusive_hover() const override { return true; }
  bool contains(int x, int y) const override;
  void draw(SDL_Surface* panel, UiView& owner, bool hovered) const override;
  // The opacity the image is drawn at.
  int opacity(bool hovered) const;

  SDL_Surface* image = nullptr;
  bool is_selected = false;
  std::string ctrl_type, btn_name;
  HitTestFn _hit_test_fn;
};

// The widgets of one dialog in one frame, with the panel's place in GUI coordinates.
class ModalPanel {
 public:
  // design_size: the size of the design surface (each side at least 1); without one the
  // design surface is the panel rectangle's own size.
  ModalPanel(SDL_Rect panel_rect_gui, std::function<void()> set_hand_cursor,
             std::optional<std::pair<double, double>> design_size = std::nullopt);

  // GUI point to design point (truncated toward zero; no test against the panel).
  std::pair<int, int> _to_local_design(int mx_g, int my_g) const;

  // Appends the widget and hands it back.
  template <typename W>
  std::shared_ptr<W> add(std::shared_ptr<W> widget) {
    _widgets.push_back(widget);
    return widget;
  }
  // Builds, appends and hands back a widget: panel.emplace<ButtonWidget>(rect, "OK", ...).
  template <typename W, typename... Args>
  std::shared_ptr<W> emplace(Args&&... args) {
    return add(std::make_shared<W>(std::forward<Args>(args)...));
  }

  // Draws every widget in adding order with its hover state; asks for the hand cursor for
  // a hovered widget that wants it.
  void draw_widgets(SDL_Surface* panel, UiView& owner, int mx_g, int my_g) const;
  // Which hovered flags draw_widgets gives, in adding order (for tests and custom drawing).
  std::vector<bool> hover_flags(int mx_g, int my_g) const;
  // The action of the widget a click at the GUI point lands on, or nothing.
  std::optional<WidgetAction> click(int mx_g, int my_g) const;

  const std::vector<std::shared_ptr<ModalWidget>>& widgets() const { return _widgets; }

  SDL_Rect panel_rect_gui;
  std::function<void()> _set_hand_cursor;
  int _design_w = 1, _design_h = 1;

 private:
  std::vector<std::shared_ptr<ModalWidget>> _widgets;
};

}  // namespace tavrel
