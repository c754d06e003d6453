// The Quick Start Guide's pages, paging by its buttons, and its bubble geometry.

#include <gtest/gtest.h>

#include "ui/dialogs/startup_help_pages.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/modal.h"

namespace tavrel::test {
namespace {

TEST(GuidePages, SixPagesInOrderWithTheirFocus) {
  Json p = startup_help_pages();
  ASSERT_EQ(p.size(), 6u);
  const char* titles[] = {"Welcome to Tavrel", "Connect Your Device", "The Menu Bar",
                          "Choosing a Skin",   "Adapter Features",    "Setup Complete"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i]["title"], titles[i]);
  EXPECT_TRUE(p[0]["focus"].is_null());
  EXPECT_EQ(p[1]["focus"], "port");
  EXPECT_EQ(p[2]["focus"], "menu");
  EXPECT_EQ(p[3]["focus"], "menu_items");
  EXPECT_EQ(p[3]["menu_tab"], "Skin");
  EXPECT_EQ(p[3]["menu_items"], Json::array({"Select Skin", "Reload Skins"}));
  EXPECT_EQ(p[4]["focus"], "menu_items_overall");
  EXPECT_EQ(p[4]["menu_tab"], "Device");
  EXPECT_EQ(p[4]["menu_items"], Json::array({"Open Menu", "Update Firmware"}));
  // The texts that point at a menu name the menu where the item is.
  EXPECT_NE(p[5]["body"].get<std::string>().find("Settings menu, under Skin Search Dirs"), std::string::npos);
  EXPECT_NE(p[0]["body"].get<std::string>().find("Help menu, under Quick Start Guide"), std::string::npos);
  // Each call is a fresh copy.
  p[0]["title"] = "changed";
  EXPECT_EQ(startup_help_pages()[0]["title"], "Welcome to Tavrel");
}

Json guide_at(int idx) {
  return {{"idx", idx},
          {"pages", startup_help_pages()},
          {"_prev_r", rect_json({10, 100, 72, 26})},
          {"_next_r", idx < 5 ? rect_json({150, 100, 72, 26}) : Json(nullptr)},
          {"_finish_r", rect_json({240, 100, 62, 26})}};
}

TEST(GuideNavigation, Clicks) {
  struct Click {
    int idx, x, y;
    GuideStep want;
  } clicks[] = {
      {0, 20, 110, GuideStep::none},     // disabled Prev
      {2, 20, 110, GuideStep::prev},     {2, 160, 110, GuideStep::next},
      {5, 160, 110, GuideStep::none},    // no Next on the last page
      {0, 250, 110, GuideStep::dismiss}, {5, 250, 110, GuideStep::dismiss},
      {2, 130, 110, GuideStep::none},    // inside the bubble, off the buttons
      {2, 82, 110, GuideStep::none},     // right edge of Prev is outside
  };
  for (const auto& c : clicks) EXPECT_EQ(guide_click_step(guide_at(c.idx), c.x, c.y), c.want) << c.idx << "," << c.x;
  Json m = guide_at(2);
  EXPECT_TRUE(guide_apply_step(m, GuideStep::next));
  EXPECT_EQ(m["idx"], 3);
  EXPECT_TRUE(guide_apply_step(m, GuideStep::prev));
  EXPECT_EQ(m["idx"], 2);
  EXPECT_FALSE(guide_apply_step(m, GuideStep::none));
  // Before the first frame there are no buttons to hit.
  Json bare = {{"pages", startup_help_pages()}};
  EXPECT_EQ(guide_click_step(bare, 20, 110), GuideStep::none);
}

TEST(GuideGeometry, WorkedExamples) {
  EXPECT_EQ(guide_bubble_h(19, 15, 3), 100 + 19 + 3 * 17);
  EXPECT_EQ(guide_bubble_h(19, 15, 0), 100 + 19 + 17);
  // 800 by 560, focus on the port selector at (613, 0, 175, 22) grown by 4 and 3.
  int bh = guide_bubble_h(19, 15, 4);
  GuideScene s = guide_scene(800, 560, bh);
  EXPECT_EQ(s.w, 800);
  EXPECT_EQ(s.h, 560);
  EXPECT_DOUBLE_EQ(s.scale, 1.0);
  GuidePlacement p = guide_place(800, 560, bh, SDL_Rect{609, -3, 183, 28});
  EXPECT_EQ(p.bx, 477);
  EXPECT_EQ(p.by, 44);
  EXPECT_EQ(p.tail, TailDir::up);
  EXPECT_EQ(p.tip.x, 700);
  EXPECT_EQ(p.tip.y, 31);
  EXPECT_EQ(p.base1.x, 691);
  EXPECT_EQ(p.base1.y, 47);
  EXPECT_EQ(p.base2.x, 709);
  // No focus: centred, no tail.
  GuidePlacement c = guide_place(800, 560, 200, std::nullopt);
  EXPECT_EQ(c.bx, (800 - 315) / 2);
  EXPECT_EQ(c.by, 180);
  EXPECT_EQ(c.tail, TailDir::none);
  // Lower part: above; middle right: to the left.
  EXPECT_EQ(guide_place(800, 560, 200, SDL_Rect{100, 500, 50, 20}).tail, TailDir::down);
  GuidePlacement r = guide_place(800, 560, 200, SDL_Rect{700, 280, 50, 20});
  EXPECT_EQ(r.tail, TailDir::right);
  EXPECT_EQ(r.tip.x, r.bx + 315 + 13);
  // Small windows scale the scene down.
  GuideScene small = guide_scene(400, 300, bh);
  EXPECT_EQ(small.w, 570);
  EXPECT_DOUBLE_EQ(small.scale, std::min(400.0 / 570, 300.0 / small.h));
  GuideScene flat = guide_scene(1000, 150, bh);
  EXPECT_EQ(flat.h, std::max(190, bh + 16));
  EXPECT_DOUBLE_EQ(flat.scale, 150.0 / flat.h);
  auto mapped = guide_map_scene_rect(SDL_Rect{100, 50, 72, 26}, 0.5);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->x, 50);
  EXPECT_EQ(mapped->w, 36);
  EXPECT_EQ(guide_map_scene_rect(SDL_Rect{1, 3, 5, 7}, 1.0)->y, 3);
  EXPECT_FALSE(guide_map_scene_rect(std::nullopt, 0.5).has_value());
}

TEST(GuideGeometry, GlowAndDots) {
  struct Case {
    unsigned t;
    int glow, border, b0, b1, b2;
  } cases[] = {{0, 46, 205, 4, 18, 32}, {350, 64, 240, 4, 25, 44}, {1050, 28, 170, 4, 11, 19}, {1400 + 350, 64, 240, 4, 25, 44}};
  for (const auto& c : cases) {
    GuideGlow g = guide_glow(c.t);
    EXPECT_EQ(g.glow_a, c.glow) << c.t;
    EXPECT_EQ(g.border_a, c.border) << c.t;
    EXPECT_EQ(g.bands[0], c.b0);
    EXPECT_EQ(g.bands[1], c.b1);
    EXPECT_EQ(g.bands[2], c.b2);
  }
  int want[] = {127, 139, 151, 163, 175, 187};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(guide_dot_x(i, 6), want[i]);
}

}  // namespace
}  // namespace tavrel::test
