// A test dialog with every kind of widget, drawn in a real window (the X display under
// Xvfb) at two window sizes: the colours inside each shape, as the window shows them.

#include <gtest/gtest.h>

#include <cstdlib>

#include "modal_ui_support.h"
#include "render/text.h"

namespace tavrel::test {
namespace {

class ModalScreenshot : public ModalFixture {
 protected:
  const char* video_driver() const override { return std::getenv("DISPLAY") ? "x11" : "dummy"; }

  void open_test_dialog() {
    image = make_alpha_surface(40, 40);
    fill_surface(image.get(), Rgba{250, 200, 0, 255});
    UiContext& r = ctx();
    SDL_Surface* img = image.get();
    r._open_modal(_make_modal("setting", Json::object(), [&r, img](ModalState& m) {
      ModalFrame f = begin_modal_frame(r, m, 420, 420, 320, 320, "Every Widget");
      auto& ui = *f.ui;
      const Rgb white{255, 255, 255}, grey{65, 65, 65};
      ui.emplace<ButtonWidget>(SDL_Rect{20, 50, 120, 30}, "OK", Rgb{70, 70, 90}, Rgb{90, 90, 115}, white, grey, true,
                               WidgetAction{"close_modal"});
      ui.emplace<ButtonWidget>(SDL_Rect{160, 50, 120, 30}, "Hover", Rgb{70, 70, 90}, Rgb{200, 60, 60}, white, grey);
      ui.emplace<ButtonWidget>(SDL_Rect{300, 50, 100, 30}, "Off", Rgb{70, 70, 90}, Rgb{90, 90, 115}, white, grey, false);
      ui.emplace<LinkWidget>(SDL_Rect{20, 100, 150, 20}, "Link text");
      ui.emplace<CheckBoxWidget>(SDL_Rect{200, 100, 150, 20}, "Check", true);
      ui.emplace<ToggleButtonWidget>(SDL_Rect{20, 140, 60, 26}, true);
      ui.emplace<ToggleButtonWidget>(SDL_Rect{100, 140, 60, 26}, false);
      ui.emplace<ToggleButtonWidget>(SDL_Rect{180, 140, 60, 26}, true, false);
      ui.emplace<TabWidget>(SDL_Rect{20, 190, 100, 28}, "Active", true);
      ui.emplace<TabWidget>(SDL_Rect{130, 190, 100, 28}, "Other", false);
      ui.emplace<ImageButtonWidget>(SDL_Rect{20, 240, 40, 40}, img, true, "N64", "A");
      ui.emplace<ImageButtonWidget>(SDL_Rect{80, 240, 40, 40}, img, false, "N64", "B");
      end_modal_frame(r, m, f);
    }));
  }

  // The window pixel that shows design pixel (dx, dy) of the dialog.
  Rgba at(int dx, int dy) {
    SDL_Rect r = *modal_rect(*ctx()._modal->state);
    auto [dw, dh] = *modal_design_size(*ctx()._modal->state);
    int wx = r.x + static_cast<int>((dx + 0.5) * r.w / dw);
    int wy = r.y + static_cast<int>((dy + 0.5) * r.h / dh);
    return read_pixel(probe(*rt)._display, wx, wy);
  }

  SurfacePtr image;
};

TEST_F(ModalScreenshot, EveryWidgetShowsItsLookAtTwoWindowSizes) {
  start();
  struct {
    int w, h;
    SDL_Rect want;
  } sizes[] = {{800, 600, {190, 140, 420, 320}}, {300, 240, {0, 5, 300, 229}}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    resize(s.w, s.h);
    open_test_dialog();
    frame();  // places the panel
    // The pointer on the second button, then the frame that shows its hover.
    SDL_Rect hover = _modal_abs_rect(*ctx()._modal->state, {160, 50, 120, 30});
    point_at_gui(hover.x + 4, hover.y + hover.h / 2);
    frame();
    SDL_Rect r = *modal_rect(*ctx()._modal->state);
    EXPECT_EQ(std::make_tuple(r.x, r.y, r.w, r.h), std::make_tuple(s.want.x, s.want.y, s.want.w, s.want.h));
    EXPECT_EQ(probe(*rt)._display->w, s.w);

    EXPECT_TRUE(rgb_is(at(200, 10), 28, 28, 42));    // title bar
    EXPECT_TRUE(rgb_is(at(25, 62), 70, 70, 90));     // button
    EXPECT_TRUE(rgb_is(at(266, 62), 200, 60, 60));   // hovered button
    EXPECT_TRUE(rgb_is(at(306, 62), 65, 65, 65));    // disabled button
    EXPECT_TRUE(rgb_is(at(210, 113), 60, 65, 80));   // check box, beside the tick
    EXPECT_TRUE(rgb_is(at(26, 150), 60, 150, 60));   // toggle on
    EXPECT_TRUE(rgb_is(at(106, 150), 90, 90, 90));   // toggle off
    EXPECT_TRUE(rgb_is(at(186, 150), 55, 55, 55));   // disabled toggle
    EXPECT_TRUE(rgb_is(at(26, 197), 70, 110, 180));  // active tab
    EXPECT_TRUE(rgb_is(at(136, 197), 48, 48, 48));   // inactive tab
    EXPECT_TRUE(rgb_is(at(40, 260), 250, 200, 0));   // selected image at full opacity
    Rgba faint = at(100, 260);                       // unselected image at opacity 30
    EXPECT_LT(faint.r, 100);
    EXPECT_GT(faint.r, faint.b + 10);
    if (s.w == 800) {
      // Unscaled, the one-pixel shapes show exactly.
      EXPECT_TRUE(rgb_is(at(200, 33), 90, 90, 120));  // the title bar's bottom line
      EXPECT_TRUE(rgb_is(at(20 + 50, 190), 95, 95, 95));  // tab outline, top edge
      EXPECT_TRUE(rgb_is(at(200 + 5, 103 + 11), 80, 200, 120));  // the tick's corner
      auto [tw, th] = text_size(ctx()._mb_font, "Link text");
      EXPECT_TRUE(rgb_is(at(20 + tw / 2, 100 + th), 120, 180, 255));  // underline
      // Outside the panel the view shows dimmed.
      Rgba dim = read_pixel(probe(*rt)._display, 5, 5);
      EXPECT_LT(dim.r, 20);
    }
    ctx()._close_modal();
  }
}

}  // namespace
}  // namespace tavrel::test
