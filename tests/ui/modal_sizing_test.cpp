// Dialog sizing and the conversions between GUI and design coordinates, on the worked
// examples: half-even rounding and floor division at their edges.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ui/modal.h"

namespace tavrel {
namespace {

struct SizeCase {
  int win_w, win_h;
  int min_w, max_w, min_h, max_h;
  bool aspect;
  int target_w, target_h;
  double scale;
  int design_w, design_h;
};

TEST(ModalSizing, PanelAndDesignSizeFollowTheRuleTable) {
  const SizeCase cases[] = {
      {800, 560, 600, 720, 400, 600, true, 720, 560, 1.0, 720, 560},             // row 2
      {500, 300, 600, 720, 400, 600, true, 450, 300, 0.75, 600, 400},            // row 7
      {500, 300, 600, 720, 400, 600, false, 500, 300, 0.75, 667, 400},           // row 7, 666.67 rounds up
      {800, 200, 420, 420, 220, 220, true, 382, 200, 200.0 / 220, 420, 220},     // row 4
      {800, 200, 420, 420, 220, 220, false, 420, 200, 200.0 / 220, 462, 220},    // row 4
      {300, 560, 300, 600, 230, 320, true, 300, 320, 1.0, 300, 320},             // row 5 at s = 1
      {250, 280, 300, 600, 230, 320, true, 250, 233, 250.0 / 300, 300, 280},     // row 8
      {400, 200, 300, 600, 230, 320, true, 348, 200, 200.0 / 230, 400, 230},     // row 9
      {480, 220, 480, 480, 220, 220, true, 480, 220, 1.0, 480, 220},             // row 1
      {100, 560, 480, 480, 220, 220, true, 100, 46, 100.0 / 480, 480, 221},      // row 5, rounding shows
      {1000, 1000, 400, 300, 200, 100, true, 400, 200, 1.0, 400, 200},           // max below min
      {450, 450, 400, 500, 400, 500, true, 450, 450, 1.0, 450, 450},             // row 6
      {300, 350, 400, 500, 300, 400, false, 300, 350, 0.75, 400, 467},           // row 8 without aspect
      {450, 200, 400, 500, 300, 400, false, 450, 200, 200.0 / 300, 675, 300},    // row 9 without aspect
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.win_w << "x" << c.win_h << " (" << c.min_w << ", " << c.max_w << ", "
                                      << c.min_h << ", " << c.max_h << ") aspect " << c.aspect);
    ModalSizingInput in{c.win_w, c.win_h, 1.0, c.win_w, c.win_h};
    auto [tw, th, s] = modal_panel_size(in, c.min_w, c.max_w, c.min_h, c.max_h, c.aspect);
    EXPECT_EQ(tw, c.target_w);
    EXPECT_EQ(th, c.target_h);
    EXPECT_NEAR(s, c.scale, 1e-9);
    auto [dw, dh] = _modal_design_size(tw, th, s);
    EXPECT_EQ(dw, c.design_w);
    EXPECT_EQ(dh, c.design_h);
  }
}

TEST(ModalSizing, MarginsGuiScaleAndLimits) {
  // Margins come off the window once; the GUI layer divides and limits the target.
  auto [tw, th, s] = modal_panel_size({800, 600, 1.0, 800, 600}, 300, 900, 200, 900, true, 100, 50);
  EXPECT_EQ(tw, 700);
  EXPECT_EQ(th, 550);
  EXPECT_EQ(s, 1.0);
  // At GUI scale 0.5 the window pixels double in GUI pixels, limited to the GUI size.
  std::tie(tw, th, s) = modal_panel_size({600, 400, 0.5, 1000, 800}, 100, 300, 100, 300);
  EXPECT_EQ(tw, 600);
  EXPECT_EQ(th, 600);
  std::tie(tw, th, s) = modal_panel_size({600, 400, 0.5, 500, 500}, 100, 300, 100, 300);
  EXPECT_EQ(tw, 500);
  EXPECT_EQ(th, 500);
  // Margins as large as the window leave one pixel; bounds below one are raised.
  std::tie(tw, th, s) = modal_panel_size({100, 100, 1.0, 100, 100}, 0, -5, 0, 0, true, 500, 500);
  EXPECT_EQ(tw, 1);
  EXPECT_EQ(th, 1);
  EXPECT_EQ(s, 1.0);
}

TEST(ModalSizing, DesignSizeRoundsHalfToEvenAndNeverFallsBelowOne) {
  EXPECT_EQ(_modal_design_size(5, 7, 2.0), std::make_pair(2, 4));  // 2.5 -> 2, 3.5 -> 4
  EXPECT_EQ(_modal_design_size(0, 0, 1.0), std::make_pair(1, 1));
  EXPECT_EQ(_modal_design_size(3, 3, 0.0), std::make_pair(3000000, 3000000));  // scale floor 1e-6
  EXPECT_EQ(_modal_design_size(3, 3, -1.0), std::make_pair(3000000, 3000000));
}

TEST(ModalSizing, FitVariantClampsTheShortAxisAndAnswersAFitScale) {
  auto [tw, th, fit] = modal_panel_size_fit({800, 560, 1.0, 800, 560}, 600, 720, 400, 600);
  EXPECT_EQ(tw, 720);
  EXPECT_EQ(th, 560);
  EXPECT_NEAR(fit, 560.0 / 600, 1e-9);
  std::tie(tw, th, fit) = modal_panel_size_fit({400, 200, 1.0, 400, 200}, 300, 600, 230, 320);
  EXPECT_EQ(tw, 400);
  EXPECT_EQ(th, 200);  // clamped to 230, cut to the GUI height
  EXPECT_NEAR(fit, 400.0 / 600, 1e-9);
}

std::unique_ptr<ModalState> placed(SDL_Rect r, std::optional<std::pair<int, int>> design) {
  auto p = std::make_unique<ModalState>();
  ModalState& m = *p;
  m["rect"] = Json::array({r.x, r.y, r.w, r.h});
  if (design) m["_design_size"] = Json::array({design->first, design->second});
  return p;
}

TEST(ModalCoordinates, GuiPointsToDesignPointsTruncate) {
  auto owner = placed({100, 50, 450, 300}, std::make_pair(600, 400));
  const ModalState& m = *owner;
  struct {
    int x, y;
    std::optional<std::pair<int, int>> want;
  } cases[] = {
      {100, 50, std::make_pair(0, 0)},
      {549, 349, std::make_pair(598, 398)},
      {550, 200, std::nullopt},  // the right edge is outside
      {300, 350, std::nullopt},  // the bottom edge is outside
      {99, 60, std::nullopt},
      {101, 51, std::make_pair(1, 1)},  // 1.333 truncates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(_modal_local_from_gui(m, c.x, c.y), c.want);
  }
  // Without a design size the panel's own size counts (a plain shift).
  auto plain_owner = placed({10, 20, 100, 100}, std::nullopt);
  const ModalState& plain = *plain_owner;
  EXPECT_EQ(_modal_local_from_gui(plain, 15, 25), std::make_pair(5, 5));
  // Before the first draw nothing is placed.
  EXPECT_EQ(_modal_local_from_gui(ModalState{}, 15, 25), std::nullopt);
}

TEST(ModalCoordinates, DesignRectanglesToGuiRectanglesRoundHalfToEven) {
  struct {
    SDL_Rect placed;
    std::pair<int, int> design;
    SDL_Rect local, want;
  } cases[] = {
      {{100, 50, 450, 300}, {600, 400}, {12, 40, 100, 24}, {109, 80, 75, 18}},
      {{100, 50, 450, 300}, {600, 400}, {2, 2, 0, 0}, {102, 52, 1, 1}},  // 1.5 -> 2; sizes at least 1
      {{0, 0, 300, 200}, {600, 400}, {5, 5, 5, 5}, {2, 2, 2, 2}},        // 2.5 -> 2
      {{0, 0, 300, 200}, {600, 400}, {7, 7, 7, 7}, {4, 4, 4, 4}},        // 3.5 -> 4
      {{40, 0, 720, 560}, {720, 560}, {10, 20, 30, 40}, {50, 20, 30, 40}},  // scale 1: a shift
  };
  for (const auto& c : cases) {
    auto m = placed(c.placed, c.design);
    SDL_Rect got = _modal_abs_rect(*m, c.local);
    EXPECT_EQ(std::make_tuple(got.x, got.y, got.w, got.h), std::make_tuple(c.want.x, c.want.y, c.want.w, c.want.h));
  }
  SDL_Rect same = _modal_abs_rect(ModalState{}, {10, 10, 50, 20});
  EXPECT_EQ(std::make_tuple(same.x, same.y, same.w, same.h), std::make_tuple(10, 10, 50, 20));
}

TEST(ModalPanelCoordinates, PanelMapsGuiToDesignWithoutBoundsTest) {
  ModalPanel half({100, 100, 200, 100}, {}, std::make_pair(100.0, 50.0));
  EXPECT_EQ(half._to_local_design(200, 150), std::make_pair(50, 25));  // centre to centre
  EXPECT_EQ(half._to_local_design(99, 99), std::make_pair(0, 0));      // -0.5 truncates to 0
  EXPECT_EQ(half._to_local_design(90, 90), std::make_pair(-5, -5));
  ModalPanel plain({10, 20, 30, 40}, {});
  EXPECT_EQ(plain._design_w, 30);
  EXPECT_EQ(plain._to_local_design(15, 27), std::make_pair(5, 7));
  ModalPanel tiny({0, 0, 10, 10}, {}, std::make_pair(0.0, -3.0));
  EXPECT_EQ(tiny._design_w, 1);
  EXPECT_EQ(tiny._design_h, 1);
}

}  // namespace
}  // namespace tavrel
