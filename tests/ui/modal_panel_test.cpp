// The widget panel and the dialog object: hover, hand cursor, hit-testing at several window
// sizes and GUI scales, outside-click dismissal, wheel routing.

#include <gtest/gtest.h>

#include "modal_ui_support.h"

namespace tavrel::test {
namespace {

std::shared_ptr<ButtonWidget> button(SDL_Rect r, const std::string& action, bool enabled = true) {
  return std::make_shared<ButtonWidget>(r, action, Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{255, 255, 255}, Rgb{65, 65, 65},
                                        enabled, WidgetAction{action});
}
std::shared_ptr<ImageButtonWidget> image(SDL_Rect r, const std::string& action,
                                         ImageButtonWidget::HitTestFn fn = {}) {
  return std::make_shared<ImageButtonWidget>(r, nullptr, false, "N64", "A", std::move(fn), WidgetAction{action});
}
std::string name_of(const std::optional<WidgetAction>& a) { return a ? a->name : "<none>"; }

TEST(ModalPanelHits, OverlapsExclusiveHoverAndDisabledWidgets) {
  // The panel shows its 100 by 100 design surface unscaled at (50, 50).
  auto panel = std::make_shared<ModalPanel>(SDL_Rect{50, 50, 100, 100}, [] {}, std::make_pair(100.0, 100.0));
  panel->add(button({0, 0, 40, 40}, "under"));
  panel->add(button({20, 20, 40, 40}, "over"));
  panel->add(image({60, 60, 30, 30}, "img1"));
  panel->add(image({70, 70, 30, 30}, "img2"));
  panel->add(button({65, 65, 10, 10}, "later_plain"));
  panel->add(button({0, 60, 20, 20}, "beneath"));
  panel->add(button({0, 60, 20, 20}, "disabled_top", false));
  auto silent = panel->add(std::make_shared<TabWidget>(SDL_Rect{30, 80, 20, 10}, "t", false));
  panel->add(button({30, 80, 20, 10}, "hidden_below"));
  panel->add(std::make_shared<TabWidget>(SDL_Rect{30, 80, 20, 10}, "t", false));  // on top, no action

  struct {
    int gx, gy;
    std::string want;
  } clicks[] = {
      {75, 75, "over"},           // both buttons contain it: the later one
      {55, 55, "under"},
      {125, 125, "img1"},         // both images: the first added
      {117, 117, "img1"},         // an image under a later plain button still wins
      {124, 118, "img1"},
      {145, 145, "img2"},
      {55, 115, "beneath"},       // the disabled one on top takes nothing
      {85, 135, "<none>"},        // the top tab has no action: nothing, even with one beneath
      {150, 75, "<none>"},        // the right edge of the panel
      {75, 150, "<none>"},
      {49, 75, "<none>"},
  };
  for (const auto& c : clicks) EXPECT_EQ(name_of(panel->click(c.gx, c.gy)), c.want) << c.gx << "," << c.gy;
  (void)silent;

  // Hover: both overlapping buttons, only the first image, never the disabled button.
  std::vector<bool> h = panel->hover_flags(75, 75);
  EXPECT_TRUE(h[0]);
  EXPECT_TRUE(h[1]);
  h = panel->hover_flags(120, 120);
  EXPECT_TRUE(h[2]);
  EXPECT_FALSE(h[3]);
  EXPECT_TRUE(h[4]);  // the plain button over it shows hover too
  h = panel->hover_flags(55, 115);
  EXPECT_TRUE(h[5]);
  EXPECT_FALSE(h[6]);

  // A panel of zero width takes no click.
  ModalPanel flat({0, 0, 0, 10}, {});
  flat.add(button({0, 0, 10, 10}, "x"));
  EXPECT_EQ(name_of(flat.click(0, 0)), "<none>");
}

TEST(ModalPanelHits, WidgetContainmentAndActions) {
  auto b = button({10, 10, 0, 20}, "zero");
  EXPECT_FALSE(b->contains(10, 15));  // zero width contains nothing
  auto edge = button({10, 10, 20, 20}, "e");
  EXPECT_TRUE(edge->contains(29, 29));
  EXPECT_FALSE(edge->contains(30, 15));
  EXPECT_FALSE(edge->contains(15, 30));
  EXPECT_EQ(name_of(button({0, 0, 5, 5}, "off", false)->get_action()), "<none>");
  ToggleButtonWidget t({0, 0, 5, 5}, true, false, WidgetAction{"tog"});
  EXPECT_EQ(name_of(t.get_action()), "<none>");
  // A hit-test callback decides alone, inside or outside the rectangle.
  auto circle = image({0, 0, 10, 10}, "c", [](const SDL_Rect&, const std::string& ct, const std::string& bn, int x,
                                               int y) { return ct == "N64" && bn == "A" && x == 50 && y == 50; });
  EXPECT_TRUE(circle->contains(50, 50));
  EXPECT_FALSE(circle->contains(5, 5));
  EXPECT_TRUE(LinkWidget({0, 0, 1, 1}, "l").wants_hand_cursor);
  EXPECT_TRUE(CheckBoxWidget({0, 0, 1, 1}, "c", false).wants_hand_cursor);
  EXPECT_FALSE(button({0, 0, 1, 1}, "b")->wants_hand_cursor);
}

// A test dialog: a 400 by 300 design, a button and a link at known design places.
class ModalHost : public ModalFixture {
 protected:
  void open(bool outside_dismiss, LegacyModal::ClickFn click = {}, LegacyModal::WheelFn wheel = {}) {
    UiContext& r = ctx();
    r._open_modal(_make_modal(
        "about", Json{{"type", "bogus"}, {"n", 1}},
        [&r](ModalState& m) {
          ModalFrame f = begin_modal_frame(r, m, 400, 400, 300, 300, "Test");
          f.ui->emplace<ButtonWidget>(SDL_Rect{20, 200, 100, 40}, "Close", Rgb{70, 70, 90}, Rgb{90, 90, 115},
                                      Rgb{255, 255, 255}, Rgb{65, 65, 65}, true, WidgetAction{"close_modal"});
          f.ui->emplace<LinkWidget>(SDL_Rect{200, 200, 100, 20}, "link", Rgb{120, 180, 255}, Rgb{160, 210, 255},
                                    WidgetAction{"not_for_about"});
          end_modal_frame(r, m, f);
        },
        std::move(click), std::move(wheel), outside_dismiss));
  }
  std::pair<int, int> gui_centre_of(SDL_Rect design) {
    SDL_Rect g = _modal_abs_rect(*ctx()._modal->state, design);
    return {g.x + g.w / 2, g.y + g.h / 2};
  }
};

TEST_F(ModalHost, StateIsACopyWithTheType) {
  start();
  Json opener{{"type", "other"}, {"list", {1, 2}}};
  auto m = _make_modal("skin", opener, [](ModalState&) {});
  opener["list"].push_back(3);
  EXPECT_EQ(m->get("type"), "skin");
  EXPECT_EQ(m->get("list").size(), 2u);
  EXPECT_EQ(m->get("missing", 7), 7);
  EXPECT_THROW(m->at("missing"), ModalKeyError);
  (*m)["added"] = true;
  EXPECT_EQ(m->at("added"), true);
  EXPECT_TRUE(m->_outside_dismiss);
  EXPECT_FALSE(m->get_alpha(ctx()).has_value());
}

TEST_F(ModalHost, HitsAndHoverAtSeveralWindowSizes) {
  start();
  struct {
    int w, h;
    SDL_Rect want_rect;
    std::pair<int, int> design;
  } sizes[] = {
      {800, 600, {200, 150, 400, 300}, {400, 300}},  // room: unscaled, centred
      {401, 301, {0, 0, 400, 300}, {400, 300}},      // odd leftover rounds down
      {300, 300, {0, 37, 300, 225}, {400, 300}},     // short of the width: scale 0.75
      {200, 100, {33, 0, 133, 100}, {399, 300}},     // short both ways: scale 1/3
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    resize(s.w, s.h);
    open(true);
    point_at_gui(0, 0);
    frame();
    ASSERT_TRUE(ctx()._modal);
    EXPECT_EQ(ctx()._gui_scale, 1.0);
    std::optional<SDL_Rect> r = modal_rect(*ctx()._modal->state);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::make_tuple(r->x, r->y, r->w, r->h),
              std::make_tuple(s.want_rect.x, s.want_rect.y, s.want_rect.w, s.want_rect.h));
    EXPECT_EQ(modal_design_size(*ctx()._modal->state), s.design);

    // Hover on the link asks for the hand cursor; on the button it does not.
    auto [lx, ly] = gui_centre_of({200, 200, 100, 20});
    point_at_gui(lx, ly);
    probe(*rt)._want_hand_cursor = false;
    ctx()._modal->draw(ctx());
    EXPECT_TRUE(probe(*rt)._want_hand_cursor);
    auto [bx, by] = gui_centre_of({20, 200, 100, 40});
    point_at_gui(bx, by);
    probe(*rt)._want_hand_cursor = false;
    ctx()._modal->draw(ctx());
    EXPECT_FALSE(probe(*rt)._want_hand_cursor);
    std::vector<bool> h = ctx()._modal->state->ui_panel->hover_flags(bx, by);
    EXPECT_TRUE(h[0]);
    EXPECT_FALSE(h[1]);

    // The link's action is not the about dialog's: the click goes on (no callback: false).
    std::shared_ptr<LegacyModal> m = ctx()._modal;
    EXPECT_FALSE(modal_handle_click(ctx(), *m, lx, ly, 1));
    EXPECT_TRUE(ctx()._modal);
    // The button closes it.
    EXPECT_TRUE(modal_handle_click(ctx(), *m, bx, by, 1));
    EXPECT_FALSE(ctx()._modal);
  }
}

TEST_F(ModalHost, HitsFollowTheGuiScaleTheFrameSets) {
  // A dialog frame draws at GUI scale 1 whatever the window; the pointer converts through
  // _to_gui_pos, which then is the identity.
  start();
  resize(400, 150);  // would give a GUI scale below 1 without a dialog
  frame();
  EXPECT_LT(ctx()._gui_scale, 1.0);
  open(true);
  frame();
  EXPECT_EQ(ctx()._gui_scale, 1.0);
  EXPECT_EQ(rt->_to_gui_pos(123.9, 45.2), std::make_pair(123, 45));
  auto [bx, by] = gui_centre_of({20, 200, 100, 40});
  std::shared_ptr<LegacyModal> m = ctx()._modal;
  EXPECT_TRUE(modal_handle_click(ctx(), *m, bx, by, 1));
  EXPECT_FALSE(ctx()._modal);
}

TEST_F(ModalHost, OutsideClicksDismissOnlyWhenAsked) {
  start();
  resize(800, 600);
  for (bool dismiss : {true, false}) {
    SCOPED_TRACE(dismiss);
    int calls = 0;
    open(dismiss, [&](ModalState&, int, int) {
      ++calls;
      return true;
    });
    std::shared_ptr<LegacyModal> m = ctx()._modal;
    // Before the first draw there is no rectangle: a primary click reaches the callback.
    EXPECT_TRUE(modal_handle_click(ctx(), *m, 5, 5, 1));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(modal_handle_click(ctx(), *m, 5, 5, 3));  // other buttons are consumed
    EXPECT_EQ(calls, 1);
    frame();
    // A secondary click inside: consumed, nothing else.
    EXPECT_TRUE(modal_handle_click(ctx(), *m, 300, 200, 3));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ctx()._modal);
    // A primary click inside on no widget: the callback.
    EXPECT_TRUE(modal_handle_click(ctx(), *m, 300, 200, 1));
    EXPECT_EQ(calls, 2);
    // The right edge (x + w) is outside; any button.
    EXPECT_TRUE(modal_handle_click(ctx(), *m, 600, 200, 3));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(static_cast<bool>(ctx()._modal), !dismiss);
    ctx()._close_modal();
  }
}

TEST_F(ModalHost, WheelGoesToTheCallbackAndOnWhenItDeclines) {
  start();
  resize(800, 600);
  std::vector<std::tuple<int, int, int>> seen;
  bool take = true;
  open(true, {}, [&](ModalState& m, const SDL_Event& ev, int x, int y) {
    seen.emplace_back(ev.wheel.y, x, y);
    m["turns"] = static_cast<int>(seen.size());
    return take;
  });
  frame();
  SDL_Event ev{};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.y = -2;
  std::shared_ptr<LegacyModal> m = ctx()._modal;
  EXPECT_TRUE(modal_handle_scroll(ctx(), *m, ev, 310, 220));
  take = false;
  EXPECT_FALSE(modal_handle_scroll(ctx(), *m, ev, 1, 2));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(-2, 310, 220));
  EXPECT_EQ(m->get("turns"), 2);
  // Without a wheel callback every turn is declined.
  open(true);
  std::shared_ptr<LegacyModal> plain = ctx()._modal;
  EXPECT_FALSE(modal_handle_scroll(ctx(), *plain, ev, 310, 220));
}

TEST_F(ModalHost, EventPumpRoutesClicksAndWheelToTheDialog) {
  start();
  resize(800, 600);
  int wheel_turns = 0;
  open(false, {}, [&](ModalState&, const SDL_Event&, int, int) {
    ++wheel_turns;
    return true;
  });
  frame();
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  SDL_PushEvent(&wheel);
  auto [bx, by] = gui_centre_of({20, 200, 100, 40});
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = 1;
  press.button.x = bx;
  press.button.y = by;
  SDL_PushEvent(&press);
  rt->_handle_events();
  EXPECT_EQ(wheel_turns, 1);
  EXPECT_FALSE(ctx()._modal);
}

TEST_F(ModalHost, AlphaBelowOpaqueBlendsACopyAndFailuresCountAsOpaque) {
  start();
  resize(400, 300);
  UiContext& r = ctx();
  std::optional<int> alpha;
  bool fail = false;
  r._open_modal(_make_modal(
      "about", Json::object(),
      [&r](ModalState& m) {
        ModalFrame f = begin_modal_frame(r, m, 400, 400, 300, 300, "");
        fill_rect(f.panel, {100, 100, 50, 50}, Rgba{250, 0, 0, 255});
        end_modal_frame(r, m, f);
      },
      {}, {}, true, [&](ModalState&, UiView&) -> std::optional<int> {
        if (fail) throw std::runtime_error("alpha");
        return alpha;
      }));
  // An alpha of 128 halves the red over the dimmed background.
  alpha = 128;
  frame();
  Rgba half = read_pixel(probe(*rt)._display, 120, 120);
  EXPECT_NEAR(half.r, 129, 4);  // 250 * 128 / 255 over the dimmed background
  alpha = 300;
  frame();
  EXPECT_EQ(read_pixel(probe(*rt)._display, 120, 120).r, 250);
  fail = true;
  frame();
  EXPECT_EQ(read_pixel(probe(*rt)._display, 120, 120).r, 250);
  // An alpha of 0 leaves only the dimmed background; a negative one counts as 0.
  fail = false;
  alpha = 0;
  frame();
  const Rgba clear = read_pixel(probe(*rt)._display, 120, 120);
  EXPECT_LT(clear.r, 50);
  alpha = -5;
  frame();
  const Rgba negative = read_pixel(probe(*rt)._display, 120, 120);
  EXPECT_TRUE(rgb_is(negative, clear.r, clear.g, clear.b));
  EXPECT_TRUE(modal_rect(*r._modal->state).has_value());  // invisible, still placed
}

}  // namespace
}  // namespace tavrel::test
