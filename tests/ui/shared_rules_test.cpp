// Rules that every part of the window's interface shares, each written once: the rectangle
// test, the wheel's direction, and how a dialog's flags and numbers are read. Where two
// parts read the same state (Escape and the openers read a firmware offer's "forced"; the
// guide's keys and buttons read its page), they must agree whatever form the value has.

#include <gtest/gtest.h>

#include <climits>

#include "menubar_fixture.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/modal.h"
#include "ui/modal_ui.h"

namespace tavrel::test {
namespace {

TEST(SharedRules, RectangleContainsItsTopLeftButNotItsFarEdges) {
  struct Case {
    const char* what;
    SDL_Rect r;
    int x, y;
    bool want;
  };
  const Case cases[] = {
      {"top left corner", {10, 20, 30, 40}, 10, 20, true},
      {"last pixel", {10, 20, 30, 40}, 39, 59, true},
      {"right edge", {10, 20, 30, 40}, 40, 30, false},
      {"bottom edge", {10, 20, 30, 40}, 15, 60, false},
      {"left of it", {10, 20, 30, 40}, 9, 30, false},
      {"above it", {10, 20, 30, 40}, 15, 19, false},
      {"negative origin", {-10, -10, 5, 5}, -6, -10, true},
      {"zero width", {10, 20, 0, 40}, 10, 20, false},
      {"zero height", {10, 20, 30, 0}, 10, 20, false},
      {"negative width", {10, 20, -5, 40}, 8, 25, false},
      {"the empty rectangle", {0, 0, 0, 0}, 0, 0, false},
      // x + w beyond the int range must not wrap round and lose the point
      {"at the end of the int range", {INT_MAX - 10, INT_MAX - 10, 20, 20}, INT_MAX - 1, INT_MAX, true},
      {"at the start of the int range", {INT_MIN, INT_MIN, 5, 5}, INT_MIN + 4, INT_MIN, true},
      {"far from a rectangle at the start", {INT_MIN, 0, 5, 5}, INT_MAX, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rect_contains(c.r, c.x, c.y), c.want) << c.what;
}

TEST(SharedRules, WheelStepsAreNegatedWhenFlippedAndSafeToNegate) {
  struct Case {
    int y;
    bool flipped;
    int want;
  };
  const Case cases[] = {
      {1, false, 1},          {-3, false, -3},     {1, true, -1},          {-3, true, 3},
      {0, true, 0},           {1'000'000, false, 1'000'000},               {1'000'000, true, -1'000'000},
      {INT_MAX, false, 1'000'000},                 {INT_MAX, true, -1'000'000},
      // A flipped INT_MIN cannot be negated in an int; it is a huge turn away from the user.
      {INT_MIN, true, 1'000'000},                  {INT_MIN, false, -1'000'000},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = c.y;
    e.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    EXPECT_EQ(wheel_steps(e), c.want) << c.y << (c.flipped ? " flipped" : "");
  }
}

class SharedStateRules : public MenuBarFixture {};

TEST_F(SharedStateRules, EscapeAndTheOpenersAgreeWhetherAnOfferIsForced) {
  struct Case {
    const char* what;
    Json forced;
    bool want;
  };
  const Case cases[] = {
      {"true", true, true}, {"1", 1, true},          {"a text", "yes", true}, {"false", false, false},
      {"0", 0, false},      {"null", nullptr, false}, {"empty text", "", false},
  };
  for (const Case& c : cases) {
    auto offer = std::make_shared<LegacyModal>("fw_update_available");
    (*offer)["forced"] = c.forced;
    ctx()._open_modal(offer);
    EXPECT_EQ(forced_fw_offer_showing(ctx()), c.want) << c.what;
    pump({key(SDLK_ESCAPE)});
    EXPECT_EQ(ctx()._modal == offer, c.want) << c.what << ": Escape leaves only a forced offer open";
  }
}

TEST_F(SharedStateRules, TheGuidesKeysAndButtonsReadItsPageAlike) {
  settings->set("show_startup_help", true);
  const Json cases[] = {1, 1.7, true, "1", " 1 "};
  for (const Json& idx : cases) {
    // Right moves on from page 1 to page 2 of six, by key and by the Next button alike.
    rt->_open_startup_help_modal();
    ASSERT_NE(ctx()._modal, nullptr);
    (*ctx()._modal)["pages"] = Json::array({"a", "b", "c", "d", "e", "f"});
    (*ctx()._modal)["idx"] = idx;
    pump({key(SDLK_RIGHT)});
    ASSERT_NE(ctx()._modal, nullptr) << idx.dump();
    EXPECT_EQ(ctx()._modal->get("idx"), 2) << idx.dump() << " by key";

    (*ctx()._modal)["idx"] = idx;
    EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, WidgetAction{"help_next", nullptr}));
    EXPECT_EQ(ctx()._modal->get("idx"), 2) << idx.dump() << " by button";
    ctx()._close_modal();
  }
  EXPECT_EQ(drain(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavrel::test
