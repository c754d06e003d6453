// The menu bar's show rule, its shared rectangles and drawing, the port field's looks,
// the device badge and details panel, and the device icons' scaling and strips.

#include <SDL_image.h>
#include <gtest/gtest.h>

#include "menubar_fixture.h"

namespace tavrel::test {
namespace {

class Drawing : public MenuBarFixture {};

TEST_F(Drawing, ShowRule) {
  set_link(true, false, false);
  ctx()._set_main_mouse_pos(100, 400);
  ticks = 2999;
  EXPECT_TRUE(mb->_mb_should_show());  // the start-up period
  ASSERT_TRUE(mb->next_deadline_ns());
  EXPECT_EQ(*mb->next_deadline_ns(), rt->_now_ns() + 1'000'000);
  ticks = 3000;
  EXPECT_FALSE(mb->_mb_should_show());
  EXPECT_FALSE(mb->next_deadline_ns());
  ctx()._set_main_mouse_pos(100, 29);
  EXPECT_TRUE(mb->_mb_should_show());
  ctx()._set_main_mouse_pos(100, 30);
  EXPECT_FALSE(mb->_mb_should_show());
  set_link(false, false, false);
  EXPECT_TRUE(mb->_mb_should_show());  // port closed: wherever the pointer is
  focus = false;
  EXPECT_FALSE(mb->_mb_should_show());
  selector->_handle_port_dd_header_click();  // an open layer keeps it even without focus...
  EXPECT_TRUE(mb->_mb_should_show());
  EXPECT_TRUE(mb->animating());
  ctx()._open_modal(std::make_shared<LegacyModal>("about"));  // ...until a dialog opens
  EXPECT_FALSE(mb->_mb_should_show());
  EXPECT_FALSE(mb->animating());
}

TEST_F(Drawing, TabsAbutAndDropdownsStayInside) {
  layout();
  const MenuStructure s = mb->_mb_menu_structure();
  const auto tabs = mb->_mb_tab_rects(s);
  ASSERT_EQ(tabs.size(), 5u);
  int x = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(tabs[i].x, x);
    EXPECT_EQ(tabs[i].y, 0);
    EXPECT_EQ(tabs[i].h, MB_H);
    EXPECT_EQ(tabs[i].w, text_size(ctx()._mb_font, s[i].label).first + 24);
    x += tabs[i].w;
  }
  // Help: item, item, separator, item, separator, item.
  const auto items = mb->_mb_item_rects(s, 4);
  const std::vector<std::pair<int, int>> want{{26, 22}, {48, 22}, {70, 9}, {79, 22}, {101, 9}, {110, 22}};
  ASSERT_EQ(items.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(items[i].x, tabs[4].x);
    EXPECT_EQ(items[i].y, want[i].first);
    EXPECT_EQ(items[i].h, want[i].second);
    EXPECT_EQ(items[i].w, 200);
  }
  // A narrow GUI layer moves the dropdown left to end at its right edge.
  probe(*rt)._gui_w = tabs[4].x + 100;
  EXPECT_EQ(mb->_mb_item_rects(s, 4)[0].x, tabs[4].x + 100 - 200);
}

TEST_F(Drawing, OpenMenuLooks) {
  set_link(false, false, false);
  mb->open_menu(0);
  const MenuStructure s = mb->_mb_menu_structure();
  const auto items = mb->_mb_item_rects(s, 0);
  // A disabled item under the pointer: no highlight.
  ctx()._set_main_mouse_pos(items[0].x + 150, items[0].y + 2);
  layout();
  EXPECT_FALSE(rgb_is(read_pixel(scratch.get(), items[0].x + 150, items[0].y + 2), 70, 110, 180));
  EXPECT_TRUE(rgb_is(read_pixel(scratch.get(), mb->_mb_tab_rects(s)[0].x + 2, 2), 70, 70, 70));  // open tab
  // An enabled item under the pointer is highlighted.
  mb->open_menu(4);
  const auto help = mb->_mb_item_rects(s, 4);
  ctx()._set_main_mouse_pos(help[0].x + 150, help[0].y + 2);
  layout();
  EXPECT_TRUE(rgb_is(read_pixel(scratch.get(), help[0].x + 150, help[0].y + 2), 70, 110, 180));
  // The bar background is remade at a new width.
  EXPECT_EQ(MenuBarProbe(*mb)._mb_bar_surf_w, 800);
  probe(*rt)._win_w = 700;
  layout();
  EXPECT_EQ(MenuBarProbe(*mb)._mb_bar_surf_w, 700);
}

TEST_F(Drawing, CheckMarkShowsTheSettingOfItsItem) {
  // None of the bar's own menus has an item that stands for a setting, so a menu made
  // here carries the labels that the settings-key table knows.
  auto item = [](const char* label, bool enabled) {
    return MenuEntry{MenuItem{label, [] { return std::optional<bool>(); }, [enabled] { return enabled; }}};
  };
  const MenuStructure s{Menu{"Options", {item("Show Counters", true), std::nullopt, item("Force Low Baud", false),
                                         item("show counters", true), item("Deadzones", true)}}};
  const auto rects = mb->_mb_item_rects(s, 0);
  auto ticked = [&](SDL_Surface* surf, const SDL_Rect& r) {
    const int tx = r.x + r.w - 14, ty = r.y + r.h / 2;
    // The corner of the tick and a point of its long stroke.
    return rgb_is(read_pixel(surf, tx - 1, ty + 3), 220, 220, 220) &&
           rgb_is(read_pixel(surf, tx + 2, ty), 220, 220, 220);
  };
  auto draw = [&] {
    SurfacePtr surf = make_alpha_surface(800, 300);
    fill_surface(surf.get(), Rgba{0, 0, 0, 255});
    mb->_draw_menu_dropdown(surf.get(), s, 0, -100, -100);
    return surf;
  };
  struct Case {
    SettingsValue counters, low_baud;
    bool counters_ticked, low_baud_ticked;
  };
  const std::vector<Case> cases{
      {0, 0, false, false},
      {1, 0, true, false},
      {0, 1, false, true},  // a disabled item shows its check mark too
      {true, false, true, false},
  };
  for (const Case& c : cases) {
    settings->set("show_counters", c.counters);
    settings->set("force_low_baud", c.low_baud);
    SurfacePtr surf = draw();
    EXPECT_EQ(ticked(surf.get(), rects[0]), c.counters_ticked) << c.counters.dump();
    EXPECT_EQ(ticked(surf.get(), rects[2]), c.low_baud_ticked) << c.low_baud.dump();
    EXPECT_FALSE(ticked(surf.get(), rects[3]));  // the label matches in its exact letter case only
    EXPECT_FALSE(ticked(surf.get(), rects[4]));
  }
  // The bar's own menus: no check mark anywhere, whatever the three settings hold.
  for (const char* key : {"show_counters", "force_legacy_mode", "force_low_baud"}) settings->set(key, 1);
  const MenuStructure bar = mb->_mb_menu_structure();
  for (int m = 0; m < static_cast<int>(bar.size()); ++m) {
    SurfacePtr surf = make_alpha_surface(800, 400);
    fill_surface(surf.get(), Rgba{0, 0, 0, 255});
    mb->_draw_menu_dropdown(surf.get(), bar, m, -100, -100);
    const auto r = mb->_mb_item_rects(bar, m);
    for (std::size_t i = 0; i < r.size(); ++i)
      if (bar[static_cast<std::size_t>(m)].entries[i]) {
        EXPECT_FALSE(ticked(surf.get(), r[i])) << m << " " << i;
      }
  }
}

TEST_F(Drawing, PortFieldLooks) {
  ctx()._set_main_mouse_pos(10, 300);
  struct Case {
    const char* name;
    bool port_open, connected, connecting;
    std::string port;
    Rgb base;
  };
  const std::vector<Case> cases{
      {"connected", true, true, false, "/dev/ttyACM0", {28, 65, 28}},
      {"waiting", true, true, true, "/dev/ttyACM0", {60, 58, 32}},
      {"selected", false, false, false, "/dev/ttyACM0", {60, 58, 32}},
      {"no port", false, false, false, "", {38, 38, 38}},
  };
  for (const Case& c : cases) {
    shared.with_lock([&](SharedState& s) {
      s.port_open = c.port_open;
      s.connected = c.connected;
      s.connecting = c.connecting;
      s.port_name = c.port;
    });
    selector->close();
    layout();
    const SDL_Rect f = selector->field_rect();
    EXPECT_TRUE(rgb_is(read_pixel(scratch.get(), f.x + 150, 1), c.base[0], c.base[1], c.base[2])) << c.name;
  }
  // While the dropdown is open the field keeps its hover colour, pointer anywhere.
  selector->_handle_port_dd_header_click();
  layout();
  EXPECT_TRUE(rgb_is(read_pixel(scratch.get(), selector->field_rect().x + 150, 1), 55, 55, 55));
}

TEST_F(Drawing, BadgeFitsBetweenTabsAndSelector) {
  set_link(true, true, true);
  shared.with_lock([](SharedState& s) {
    s.device_name = "  Tavrel Sim Adapter ";
    s.device_version = "1.10.0";
  });
  layout();
  ASSERT_TRUE(badge->badge_rect());
  EXPECT_EQ(badge->badge_rect()->x + badge->badge_rect()->w, 800 - 195);
  EXPECT_EQ(badge->badge_rect()->y, 2);
  EXPECT_EQ(badge->badge_rect()->h, 18);
  const int full_w = text_size(ctx()._mb_font, "Tavrel Sim Adapter  |  FW 1.10.0").first + 12;
  EXPECT_NEAR(badge->badge_rect()->w, full_w, 2);
  // A narrow bar shortens the name, then drops the firmware text, then the badge.
  const auto tabs = mb->_mb_tab_rects(mb->_mb_menu_structure());
  const int tabs_end = tabs.back().x + tabs.back().w;
  probe(*rt)._win_w = tabs_end + 10 + 195 + 90;
  layout();
  ASSERT_TRUE(badge->badge_rect());
  EXPECT_LE(badge->badge_rect()->w, 90);
  probe(*rt)._win_w = tabs_end + 10 + 195 + 79;
  badge->toggle_panel();
  layout();
  EXPECT_FALSE(badge->badge_rect());
  EXPECT_FALSE(badge->is_open());  // the panel closes with its badge
  // Normal mode off or nothing to name: no badge.
  probe(*rt)._win_w = 800;
  shared.with_lock([](SharedState& s) {
    s.device_name.clear();
    s.device_version.clear();
  });
  layout();
  EXPECT_FALSE(badge->badge_rect());
}

TEST_F(Drawing, PanelPlacementAndGrowth) {
  set_link(true, true, true);
  shared.with_lock([](SharedState& s) {
    s.device_name = "Sim";
    s.device_version = "1.0";
    s.input_types = "GC:1,N64:1,WCC:1";
    s.output_types = "N64:1,GC:1,WCC:1";
  });
  badge->toggle_panel();
  layout();
  ASSERT_TRUE(badge->panel_rect());
  const SDL_Rect wide = *badge->panel_rect();
  EXPECT_EQ(wide.w, 620);
  EXPECT_EQ(wide.y, 28);
  EXPECT_EQ(wide.x, std::max(9, badge->badge_rect()->x + badge->badge_rect()->w - 620));
  EXPECT_EQ(wide.h, 198);
  // Five controller types wrap to a second row of tiles, and the panel grows with them.
  shared.with_lock([](SharedState& s) { s.input_types = "GC:1,N64:1,WCC:1,NES:1,SNES:2"; });
  layout();
  ASSERT_TRUE(badge->panel_rect());
  EXPECT_GT(badge->panel_rect()->h, 198);
  // A GUI narrower than 638 pixels: the panel keeps 9 pixels from both edges.
  probe(*rt)._win_w = 630;
  layout();
  ASSERT_TRUE(badge->badge_rect());
  ASSERT_TRUE(badge->panel_rect());
  EXPECT_EQ(badge->panel_rect()->w, 612);
  EXPECT_EQ(badge->panel_rect()->x, 9);
  // Normal mode ends: the panel closes and stays closed.
  shared.with_lock([](SharedState& s) { s.normal_mode = false; });
  layout();
  EXPECT_FALSE(badge->is_open());
  EXPECT_FALSE(badge->panel_rect());
  shared.with_lock([](SharedState& s) { s.normal_mode = true; });
  layout();
  EXPECT_FALSE(badge->is_open());
}

// ---------------------------------------------------------------- icons

class Icons : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    font = open_font(std::string(TAVREL_BIN_DIR) + "/font.ttf", 13);
    icons = std::make_unique<DeviceIcons>([this](const std::string& rel) { return (tmp.path() / rel).string(); },
                                          [this] { return font.get(); });
  }
  void TearDown() override {
    icons.reset();
    SDL_Quit();
  }
  void png(const std::string& rel, int w, int h) {
    std::filesystem::create_directories((tmp.path() / rel).parent_path());
    write_png(tmp.path() / rel, w, h, Rgba{200, 10, 10, 255});
  }
  TempDir tmp;
  FontPtr font;
  std::unique_ptr<DeviceIcons> icons;
};

TEST_F(Icons, GroupScaleFollowsTheTallest) {
  png("a.png", 80, 100);
  png("b.png", 30, 50);
  const std::vector<std::string> g{"a.png", "b.png"};
  EXPECT_EQ(icons->_scaled_size_for_group("a.png", "g", g, 42), std::make_pair(34, 42));
  EXPECT_EQ(icons->_scaled_size_for_group("b.png", "g", g, 42), std::make_pair(13, 21));
  png("c.png", 25, 25);
  png("d.png", 75, 75);
  png("e.png", 1, 100);
  const std::vector<std::string> h{"c.png", "d.png", "e.png"};
  EXPECT_EQ(icons->_scaled_size_for_group("c.png", "h", h, 50), std::make_pair(12, 12));  // 12.5 to even
  EXPECT_EQ(icons->_scaled_size_for_group("d.png", "h", h, 50), std::make_pair(38, 38));  // 37.5 to even
  EXPECT_EQ(icons->_scaled_size_for_group("e.png", "h", h, 50), std::make_pair(1, 50));   // never below 1
  EXPECT_EQ(icons->_scaled_size_for_group("missing.png", "h", h, 50), std::make_pair(50, 50));
  SDL_Surface* s = icons->_load_dev_icon("d.png", 38, 38);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 38);
  EXPECT_EQ(icons->_load_dev_icon("missing.png", 10, 10), nullptr);
}

TEST_F(Icons, StripWrapsHoversAndShowsNA) {
  SurfacePtr panel = make_alpha_surface(300, 300);
  // Nothing loadable: "N/A", one row.
  auto [end, tip] = icons->_draw_icon_strip(panel.get(), 10, 20, {{"none.png", 1, false}}, "g", {"none.png"}, 42, 50,
                                            200, std::nullopt, nullptr);
  EXPECT_EQ(end, 20 + 50 + 20);
  EXPECT_EQ(tip, std::nullopt);
  png("i.png", 40, 40);
  const std::vector<IconStripEntry> three{{"i.png", 2, true}, {"i.png", 1, false}, {"i.png", 1, false}};
  const TooltipMap tips{{"i.png", "Icon"}};
  // 130 wide holds two 50-pixel tiles (50 + 10 + 50); the third wraps.
  auto [end3, tip3] = icons->_draw_icon_strip(panel.get(), 10, 20, three, "g", {"i.png"}, 42, 50, 130,
                                              std::make_pair(10, 90), &tips);
  EXPECT_EQ(end3, 20 + 2 * 70);
  EXPECT_EQ(tip3, "Icon");  // the wrapped tile's top-left corner is inside it
  auto [e4, tip4] = icons->_draw_icon_strip(panel.get(), 10, 20, three, "g", {"i.png"}, 42, 50, 130,
                                            std::make_pair(60, 20), &tips);
  EXPECT_EQ(tip4, std::nullopt);  // the right edge of the first tile is outside it
  (void)e4;
  EXPECT_TRUE(rgb_is(read_pixel(panel.get(), 12, 45), 56, 82, 62));  // highlighted tile
}

}  // namespace
}  // namespace tavrel::test
