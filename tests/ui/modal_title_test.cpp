// The dialog title bar: its fill, its bottom line, and where the title text lands.

#include <gtest/gtest.h>

#include "modal_ui_support.h"
#include "render/render_math.h"
#include "render/text.h"

namespace tavrel::test {
namespace {

// The first row and column of a rendered text that hold a visible pixel.
std::pair<int, int> first_ink(SDL_Surface* s) {
  int top = -1, left = s->w;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (read_pixel(s, x, y).a > 200) {
        if (top < 0) top = y;
        left = std::min(left, x);
      }
  return {top, left};
}

class ModalTitle : public ModalFixture {};

TEST_F(ModalTitle, BarLineAndTitlePlacement) {
  start();
  UiContext& r = ctx();
  for (int bar_h : {34, 35, 20}) {
    SCOPED_TRACE(bar_h);
    SurfacePtr panel = make_dialog_panel(dialog_look("about"), 300, 100);
    if (bar_h == 34)
      _draw_dialog_title(r, panel.get(), "Title Text", 300);
    else
      _draw_dialog_title(r, panel.get(), "Title Text", 300, bar_h);

    EXPECT_TRUE(rgb_is(read_pixel(panel.get(), 250, 2), 28, 28, 42));
    EXPECT_TRUE(rgb_is(read_pixel(panel.get(), 0, bar_h - 1), 90, 90, 120));
    EXPECT_TRUE(rgb_is(read_pixel(panel.get(), 299, bar_h - 1), 90, 90, 120));
    EXPECT_FALSE(rgb_is(read_pixel(panel.get(), 150, bar_h), 90, 90, 120));  // the panel below

    // The text sits at x 12 and y (bar height - text height) div 2, in the title colour.
    SurfacePtr text = render_text(r._dlg_title_font, "Title Text", {255, 215, 80});
    auto [ink_y, ink_x] = first_ink(text.get());
    const int y0 = floor_div(bar_h - text->h, 2);
    int found_y = -1, found_x = 300;
    for (int y = 0; y < bar_h - 1; ++y)
      for (int x = 0; x < 300; ++x)
        if (rgb_is(read_pixel(panel.get(), x, y), 255, 215, 80)) {
          if (found_y < 0) found_y = y;
          found_x = std::min(found_x, x);
        }
    // Fully inked pixels only: allow the anti-aliased first row or column to be lighter.
    EXPECT_NEAR(found_y, std::max(0, y0 + ink_y), 1);
    EXPECT_NEAR(found_x, 12 + ink_x, 1);
  }
}

TEST_F(ModalTitle, ALongTitleIsClippedAtThePanelEdge) {
  start();
  UiContext& r = ctx();
  SurfacePtr panel = make_dialog_panel(dialog_look("fw_check"), 60, 40);
  _draw_dialog_title(r, panel.get(), "A title far wider than its bar", 60);
  EXPECT_EQ(panel->w, 60);
  bool ink_near_edge = false;
  for (int y = 0; y < 33; ++y)
    if (!rgb_is(read_pixel(panel.get(), 59, y), 28, 28, 42)) ink_near_edge = true;
  EXPECT_TRUE(ink_near_edge);
}

TEST_F(ModalTitle, PanelFillAndOutlineFollowTheLook) {
  start();
  struct {
    const char* type;
    Rgba fill;
    Rgb outline;
  } looks[] = {{"port_error", {34, 34, 40, 248}, {95, 95, 115}}, {"first_run_skins", {34, 34, 40, 248}, {95, 95, 115}},
               {"skin_dirs", {40, 40, 40, 240}, {80, 80, 80}}, {"about", {40, 40, 40, 240}, {80, 80, 80}}};
  for (const auto& l : looks) {
    SCOPED_TRACE(l.type);
    SurfacePtr p = make_dialog_panel(dialog_look(l.type), 100, 80);
    EXPECT_EQ(read_pixel(p.get(), 50, 40), l.fill);
    EXPECT_TRUE(rgb_is(read_pixel(p.get(), 50, 0), l.outline[0], l.outline[1], l.outline[2]));
    EXPECT_TRUE(rgb_is(read_pixel(p.get(), 99, 40), l.outline[0], l.outline[1], l.outline[2]));
    EXPECT_EQ(read_pixel(p.get(), 0, 0), l.fill);  // square fill outside the rounded outline
  }
  EXPECT_EQ(dialog_look("update_available").radius, 8);
  EXPECT_EQ(dialog_look("setting").radius, 6);
  EXPECT_EQ(dialog_look("about").overlay, (Rgba{0, 0, 0, 160}));
  EXPECT_EQ(dialog_look("menu_combo").overlay, (Rgba{0, 0, 0, 175}));
}

}  // namespace
}  // namespace tavrel::test
