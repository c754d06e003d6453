// The skin picker over a temporary skin tree: which skin a tab selects, what a click on a
// skin or background row saves and shows, double clicks, and the colour swatch requests.

#include "ui/dialogs/skin_dialog.h"
#include "ui/dialog_test_support.h"

#include "link/protocol.h"

namespace tavrel::test {
namespace {

class SkinPicker : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    TestSkin a("alpha", "Alpha", "nes", "Ann");
    TestSkin b("beta", "Beta", "nes");
    TestSkin g("gamma", "Gamma", "n64");
    g.button = "a";
    g.backgrounds = {TestBackground{"Solid"}, TestBackground{"Clear", 80, 50, Rgba{0, 0, 0, 0}, "#203040"}};
    TestSkin c("cube", "Cube", "gamecube");
    skins = load({a, b, g, c});
    ASSERT_EQ(skins.size(), 4u);
    start(skins);
    // Start with nothing on show, in a window of the usual size.
    rt->_clear_skin_selection();
    rt->_set_window_size(800, 560);
  }
  std::shared_ptr<Skin> skin(const std::string& name) {
    for (const auto& s : skins)
      if (s->name == name) return s;
    return nullptr;
  }
  void open(std::optional<std::string> type = std::nullopt) {
    _open_skin_modal(ctx(), type);
    draw();
  }
  std::string selected() {
    auto s = skin_modal_selected(state());
    return s ? s->name : "";
  }
  // A click on row i of a column (0 skins, 1 backgrounds) at a given tick.
  void click_row(int col, int i, std::uint32_t now_ms) {
    const int cw = state().get("col_w").get<int>();
    _handle_skin_modal_click(ctx(), state(), col == 0 ? 20 : cw + 20, 74 + 20 * i + 5, now_ms);
  }
  // The port is open and the adapter reports a controller of `type`; the intake takes it.
  void busy_with(const std::string& type) {
    shared.with_lock([](SharedState& s) {
      s.port_open = true;
      s.connected = true;
    });
    const auto bits = static_cast<std::size_t>(protocol::expected_ctrl_bytes(type)) * 8;
    publish_report(shared, type, CtrlBits(bits, '\0'), clock.now_ns() + ++reports);
    rt->_apply_shared_state();
  }
  void idle() {
    shared.with_lock([](SharedState& s) { s.port_open = false; });
    probe(*rt)._snap_port_open = false;
  }

  SkinList skins;
  int reports = 0;  // reports published, for their time stamps
};

TEST_F(SkinPicker, TabOpensOnTheTypeOnShowAndSelectsTheSavedSkin) {
  open();
  EXPECT_EQ(state().get("ctrl_type"), "nes");  // nothing on show
  EXPECT_EQ(selected(), "Alpha");                // the first skin
  rt->_apply_skin(skin("Cube"), &skin("Cube")->backgrounds[0]);
  open();
  EXPECT_EQ(state().get("ctrl_type"), "gamecube");
  open("psx");
  EXPECT_EQ(state().get("ctrl_type"), "nes");

  rt->_apply_skin(skin("Beta"), &skin("Beta")->backgrounds[0]);
  open("nes");
  EXPECT_EQ(selected(), "Beta");  // the skin on show
  settings->set("skin_nes", "SKINS/Alpha");
  open("nes");
  EXPECT_EQ(selected(), "Alpha");  // the saved folder wins, letter case aside
  settings->set("skin_nes", "gone");
  open("nes");
  EXPECT_EQ(selected(), "Beta");  // unknown folder: the skin on show of that type
  rt->_apply_skin(skin("Cube"), &skin("Cube")->backgrounds[0]);
  open("nes");
  EXPECT_EQ(selected(), "Alpha");  // ... else the first
  open("snes");
  EXPECT_EQ(selected(), "");
  EXPECT_TRUE(state().get("_bg_color_btn_rects").empty());
}

TEST_F(SkinPicker, TabSwitchToTheActiveTabKeepsTheState) {
  open("nes");
  state()["scroll_s"] = 0;
  click_row(0, 1, 1000);
  ASSERT_EQ(selected(), "Beta");
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"skin_tab_switch", "nes"}));
  EXPECT_EQ(selected(), "Beta");
  EXPECT_EQ(state().get("_dbl_last_idx"), 1);
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"skin_tab_switch", "n64"}));
  EXPECT_EQ(selected(), "Gamma");
  EXPECT_EQ(state().get("_dbl_last_idx"), -1);
}

TEST_F(SkinPicker, DoubleClickWithin400msPicksAndCloses) {
  idle();
  open("nes");
  click_row(0, 1, 10'000);
  click_row(0, 1, 10'400);  // 400 ms: two single clicks
  EXPECT_EQ(modal_type(), "skin");
  click_row(1, 0, 10'500);  // the other column: no double click with the skin row
  EXPECT_EQ(modal_type(), "skin");
  click_row(0, 1, 10'600);
  click_row(0, 1, 10'999);  // 399 ms
  EXPECT_EQ(modal_type(), "");
  EXPECT_EQ(ctx()._skin, skin("Beta"));
  EXPECT_EQ(settings->get_text("skin_nes"), "skins/beta");
}

TEST_F(SkinPicker, ClicksReadTheInterfacesClock) {
  // Clicks on the dialog take their time from the interface's clock, not the wall's: two
  // clicks that come at once are two single clicks when that clock says 5 s apart.
  idle();
  std::uint32_t now = 50'000;
  ctx().ticks_ms = [&now] { return now; };
  open("nes");
  const int row1_y = 74 + 20 + 5;
  EXPECT_TRUE(click_design(20, row1_y));
  now += 5'000;
  EXPECT_TRUE(click_design(20, row1_y));
  ASSERT_EQ(modal_type(), "skin");
  now += 399;
  EXPECT_TRUE(click_design(20, row1_y));
  EXPECT_EQ(modal_type(), "");
  EXPECT_EQ(ctx()._skin, skin("Beta"));
}

TEST_F(SkinPicker, APickIsShownOnlyWhenIdleOrOfTheTypeOnShow) {
  rt->_apply_skin(skin("Cube"), &skin("Cube")->backgrounds[0]);
  busy_with("gamecube");
  open("n64");
  click_row(0, 0, 1000);
  EXPECT_EQ(settings->get_text("skin_n64"), "skins/gamma");
  EXPECT_EQ(ctx()._skin, skin("Cube"));  // still the GameCube skin
  EXPECT_NE(settings->get_text("last_controller_type"), "n64");

  idle();
  click_row(0, 0, 5000);
  EXPECT_EQ(ctx()._skin, skin("Gamma"));
  EXPECT_EQ(ctx()._last_ctrl_type, "n64");
  EXPECT_EQ(settings->get_text("last_controller_type"), "n64");
  // Saved in the file, not only in memory.
  Settings reread(settings->path());
  EXPECT_EQ(reread.get_text("last_controller_type"), "n64");

  // A background row of the type on show is shown at once and saved.
  busy_with("n64");
  click_row(1, 1, 9000);
  EXPECT_EQ(ctx()._bg, &skin("Gamma")->backgrounds[1]);
  EXPECT_EQ(settings->get("skin_backgrounds")["skins/gamma"], "Clear");
}

// Closing the port leaves the last controller's type in the shared record: a pick made
// then stays on show, and that controller, reported again, picks its own skin again.
TEST_F(SkinPicker, AnIdlePickStaysUntilAControllerIsReportedAgain) {
  busy_with("n64");  // first another type, so that the GameCube controller is a change
  busy_with("gamecube");
  ASSERT_EQ(ctx()._skin, skin("Cube"));
  idle();
  open("n64");
  click_row(0, 0, 1000);
  ASSERT_EQ(ctx()._skin, skin("Gamma"));
  draw();
  draw();
  EXPECT_EQ(ctx()._skin, skin("Gamma"));
  EXPECT_EQ(ctx()._last_ctrl_type, "n64");
  EXPECT_EQ(Settings(settings->path()).get_text("last_controller_type"), "n64");

  busy_with("gamecube");
  EXPECT_EQ(ctx()._skin, skin("Cube"));
  EXPECT_EQ(ctx()._last_ctrl_type, "gamecube");
}

TEST_F(SkinPicker, APickForgetsTheStoredWindowSizeUnderBothKeys) {
  idle();
  const auto g = skin("Gamma");
  settings->set("skin_window_sizes", SettingsValue{{"skins/gamma:Solid", {300, 200}}, {"skins/other:x", {1, 2}}});
  open("n64");
  click_row(0, 0, 1000);
  EXPECT_EQ(settings->get("skin_window_sizes"), (SettingsValue{{"skins/other:x", {1, 2}}}));
  EXPECT_EQ(ctx()._win_w, 64);  // the background's own size
  settings->set("skin_window_sizes", SettingsValue{{"skins/gamma:bg1.png", {300, 200}}});
  click_row(1, 1, 5000);
  EXPECT_TRUE(settings->get("skin_window_sizes").empty());
  EXPECT_EQ(ctx()._win_w, 80);
}

TEST_F(SkinPicker, SwatchAskForTheColourOnceAndResetWhenStored) {
  open("n64");
  Json rects = state().get("_bg_color_btn_rects");
  ASSERT_EQ(rects.size(), 1u);  // only the background with transparency
  EXPECT_EQ(rects[0]["idx"], 1);
  EXPECT_EQ(rects[0]["combo_key"], "skins/gamma:Clear");
  EXPECT_EQ(rects[0]["default_rgb"], Json::array({0x20, 0x30, 0x40}));
  EXPECT_TRUE(rects[0]["reset_rect"].is_null());  // nothing stored

  // A colour stored only under the older key is the chooser's start, not the swatch's.
  settings->set("skin_bg_colors", SettingsValue{{"skins/gamma:bg1.png", {9, 8, 7}}});
  draw();
  rects = state().get("_bg_color_btn_rects");
  EXPECT_TRUE(rects[0]["reset_rect"].is_null());
  const auto sw = rects[0]["swatch_rect"];
  const int before_idx = state().get("_dbl_last_idx").get<int>();
  _handle_skin_modal_click(ctx(), state(), sw[0].get<int>() + 2, sw[1].get<int>() + 2, 100);
  auto evs = events();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].kind, "pick_skin_bg_color");
  EXPECT_EQ(evs[0].args, (Json::array({"skins/gamma:Clear", {9, 8, 7}, {0x20, 0x30, 0x40}})));
  EXPECT_TRUE(shared.with_lock([](SharedState& s) { return s.skin_bg_color_dialog_open; }));
  EXPECT_EQ(state().get("_dbl_last_idx").get<int>(), before_idx);  // no row click
  // Ignored while the chooser is asked for.
  _handle_skin_modal_click(ctx(), state(), sw[0].get<int>() + 2, sw[1].get<int>() + 2, 900);
  EXPECT_TRUE(events().empty());

  // With a colour of its own the row gets the reset box.
  shared.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = false; });
  settings->set("skin_bg_colors", SettingsValue{{"skins/gamma:Clear", {1, 2, 3}}});
  draw();
  const Json xr = state().get("_bg_color_btn_rects")[0]["reset_rect"];
  ASSERT_TRUE(xr.is_array());
  const Background* bg_before = ctx()._bg;
  _handle_skin_modal_click(ctx(), state(), xr[0].get<int>() + 3, xr[1].get<int>() + 3, 2000);
  evs = events();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].kind, "reset_skin_bg_color");
  EXPECT_EQ(evs[0].args, Json::array({"skins/gamma:Clear"}));
  EXPECT_EQ(ctx()._bg, bg_before);  // the background row was not picked
}

// The picker is open on the NES tab while a GameCube controller is on show. A NES
// controller appears; its saved skin's background went away after loading, so that skin
// is dropped and the next one shown: the picker offers it no more, until the next
// catalogue load.
TEST_F(SkinPicker, ASkinDroppedWhileThePickerIsOpenIsOfferedNoMore) {
  rt->_apply_skin(skin("Cube"), &skin("Cube")->backgrounds[0]);
  busy_with("gamecube");
  const auto alpha = skin("Alpha");
  settings->set("skin_nes", "skins/alpha");
  settings->set("skin_window_sizes", SettingsValue{{"skins/alpha:Plain", {300, 200}}});
  open("nes");
  ASSERT_EQ(skin_modal_skins(state()), (SkinList{alpha, skin("Beta")}));
  ASSERT_EQ(selected(), "Alpha");

  fs::remove(skins_root() / "alpha" / "bg0.png");
  publish_report(shared, "nes", CtrlBits(8, '\0'), 100);
  draw();  // finds the background gone
  ASSERT_EQ(ctx()._skin, skin("Beta"));
  // A click before the picker was drawn again is aimed at the old list: it does nothing.
  click_row(0, 0, 500);
  EXPECT_EQ(settings->get_text("skin_nes"), "skins/alpha");
  EXPECT_EQ(settings->get("skin_window_sizes"), (SettingsValue{{"skins/alpha:Plain", {300, 200}}}));
  draw();  // shows what took the skin's place
  ASSERT_EQ(ctx()._skin, skin("Beta"));
  ASSERT_EQ(ctx()._last_ctrl_type, "nes");
  ASSERT_EQ(modal_type(), "skin");
  EXPECT_EQ(skin_modal_skins(state()), (SkinList{skin("Beta")}));
  EXPECT_EQ(selected(), "Beta");

  // Clicks where the dropped skin's rows were, and on the backgrounds column.
  click_row(0, 0, 1000);
  click_row(0, 1, 2000);
  click_row(1, 0, 3000);
  draw();
  EXPECT_EQ(ctx()._skin, skin("Beta"));
  EXPECT_EQ(settings->get_text("skin_nes"), "skins/beta");
  EXPECT_EQ(settings->get("skin_window_sizes"), (SettingsValue{{"skins/alpha:Plain", {300, 200}}}));
  EXPECT_EQ(settings->get("skin_backgrounds")["skins/beta"], "Plain");

  // Mended and loaded again, it is offered again.
  write_png(skins_root() / "alpha" / "bg0.png", 64, 48, Rgba{40, 40, 40, 255});
  rt->_apply_catalog_refresh(load_skins({skins_root().string()}, tmp.path().string()), "nes");
  draw();
  ASSERT_EQ(modal_type(), "skin");
  const SkinList offered = skin_modal_skins(state());
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0]->name, "Alpha");
  EXPECT_EQ(std::count(ctx()._all_skins.begin(), ctx()._all_skins.end(), offered[0]), 1);
}

TEST_F(SkinPicker, WheelScrollsTheColumnUnderThePointerOnly) {
  // Enough skins and backgrounds that neither column fits.
  TestSkin many("many", "Many", "nes");
  many.backgrounds.clear();
  for (int i = 0; i < 30; ++i) many.backgrounds.push_back(TestBackground{"Bg" + std::to_string(i), 8, 8});
  std::vector<TestSkin> more{many};
  for (int i = 0; i < 30; ++i) more.emplace_back("extra" + std::to_string(i), "Extra " + std::to_string(i), "nes");
  for (const TestSkin& t : more) write_skin(skins_root(), t);
  rt->_apply_catalog_refresh(load_skins({skins_root().string()}, tmp.path().string()), "nes");
  settings->set("skin_nes", "skins/many");
  open("nes");
  ASSERT_EQ(selected(), "Many");
  const int col_w = state().get("col_w").get<int>();
  const int col_h = state().get("col_h").get<int>();
  const int top = state().get("list_top").get<int>();
  const int skin_rows = static_cast<int>(skin_modal_skins(state()).size());
  ASSERT_GT(skin_rows * SKIN_ITEM_H, col_h);
  ASSERT_GT(30 * SKIN_ITEM_H, col_h);

  auto turn = [&](int y, int design_x, bool flipped = false) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = y;
    ev.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    const SDL_Rect g = _modal_abs_rect(state(), SDL_Rect{design_x, top + 5, 1, 1});
    return _modal_scroll_skin(ctx(), state(), ev, g.x, g.y);
  };
  auto scrolls = [&] { return std::make_pair(state().get("scroll_s").get<int>(), state().get("scroll_b").get<int>()); };

  EXPECT_TRUE(turn(-1, 20));  // down, over the skins
  EXPECT_EQ(scrolls(), std::make_pair(SKIN_ITEM_H, 0));
  EXPECT_TRUE(turn(-2, col_w + 20));  // over the backgrounds
  EXPECT_EQ(scrolls(), std::make_pair(SKIN_ITEM_H, 2 * SKIN_ITEM_H));
  EXPECT_TRUE(turn(1, 20, true));  // a flipped wheel turns the other way
  EXPECT_EQ(scrolls(), std::make_pair(2 * SKIN_ITEM_H, 2 * SKIN_ITEM_H));
  EXPECT_TRUE(turn(5, 20));  // up past the top
  EXPECT_EQ(scrolls(), std::make_pair(0, 2 * SKIN_ITEM_H));
  EXPECT_TRUE(turn(-100, col_w + 20));  // down past the end
  EXPECT_EQ(scrolls(), std::make_pair(0, skin_max_scroll(30, col_h)));
  SDL_Event ev{};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.y = -1;
  EXPECT_FALSE(_modal_scroll_skin(ctx(), state(), ev, 0, 0));  // outside the panel
  EXPECT_EQ(scrolls(), std::make_pair(0, skin_max_scroll(30, col_h)));
}

}  // namespace
}  // namespace tavrel::test
