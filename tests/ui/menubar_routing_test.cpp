// Input routing against a recorded ui_event_queue: keys, pointer motion, wheel turns and
// clicks reach the open dialog, the device badge and panel, the menu bar with its port
// selector, the open menu, or the adapter's menu through the mirror, in that precedence.

#include <gtest/gtest.h>

#include <functional>

#include "menubar_fixture.h"
#include "ui/pointer_input.h"

namespace tavrel::test {
namespace {

using Events = std::vector<std::string>;

class Routing : public MenuBarFixture {};

// ---------------------------------------------------------------- keys

TEST_F(Routing, KeysBecomeMenuCommandsOnlyWithNothingOpen) {
  set_link(true, true, true);
  struct Case {
    SDL_Keycode key;
    Events want;
  };
  const std::vector<Case> cases{
      {SDLK_UP, {"cmd MenuUp"}},         {SDLK_DOWN, {"cmd MenuDown"}},     {SDLK_LEFT, {"cmd MenuLeft"}},
      {SDLK_RIGHT, {"cmd MenuRight"}},   {SDLK_SPACE, {"cmd MenuSelect"}},  {SDLK_BACKSPACE, {"cmd MenuBack"}},
      {SDLK_RETURN, {"cmd MenuSelect"}}, {SDLK_ESCAPE, {"cmd MenuBack"}},   {SDLK_KP_ENTER, {}},
      {SDLK_a, {}},
  };
  for (const Case& c : cases) {
    pump({key(c.key)});
    EXPECT_EQ(drain(), c.want) << SDL_GetKeyName(c.key);
  }
  // A held key's repeats count once.
  pump({key(SDLK_UP), key(SDLK_UP, 1), key(SDLK_UP, 1)});
  EXPECT_EQ(drain(), (Events{"cmd MenuUp"}));

  // Without command support only Escape (in normal mode) sends; without normal mode nothing.
  set_link(true, true, false);
  pump({key(SDLK_UP), key(SDLK_ESCAPE)});
  EXPECT_EQ(drain(), (Events{"cmd MenuBack"}));
  set_link(true, false, true);
  pump({key(SDLK_UP), key(SDLK_ESCAPE)});
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, EscapeClosesTheOpenLayerOnePerPress) {
  set_link(true, true, true);
  struct Layer {
    const char* what;
    std::function<void()> open;
  };
  const std::vector<Layer> layers{
      {"menu", [&] { mb->open_menu(1); }},
      {"panel", [&] { badge->toggle_panel(); }},
      {"list", [&] { selector->_handle_port_dd_header_click(); }},
  };
  for (const Layer& l : layers) {
    l.open();
    ASSERT_TRUE(mb->panel_open()) << l.what;
    pump({key(SDLK_UP)});
    EXPECT_EQ(drain(), Events{}) << l.what;  // nothing reaches the adapter while a layer is open
    pump({key(SDLK_ESCAPE)});
    EXPECT_FALSE(mb->panel_open()) << l.what;
    EXPECT_EQ(drain(), Events{}) << l.what;
    pump({key(SDLK_ESCAPE)});
    EXPECT_EQ(drain(), (Events{"cmd MenuBack"})) << l.what;
  }
}

TEST_F(Routing, KeysWithADialogOpen) {
  set_link(true, true, true);
  // Any dialog swallows keys; Escape closes it unless it is forced.
  ctx()._open_modal(std::make_shared<LegacyModal>("about"));
  mb->open_menu(0);
  pump({key(SDLK_UP), key(SDLK_RETURN)});
  EXPECT_EQ(drain(), Events{});
  pump({key(SDLK_ESCAPE)});
  EXPECT_EQ(ctx()._modal, nullptr);
  EXPECT_EQ(mb->open_menu_idx(), 0);  // the menu behind it stays

  auto forced = std::make_shared<LegacyModal>("fw_update_available");
  (*forced)["forced"] = true;
  ctx()._open_modal(forced);
  pump({key(SDLK_ESCAPE)});
  EXPECT_EQ(ctx()._modal, forced);
  EXPECT_EQ(mb->open_menu_idx(), 0);
  EXPECT_EQ(drain(), Events{});

  ctx()._open_modal(std::make_shared<LegacyModal>("skin_dirs"));
  pump({key(SDLK_RETURN)});
  EXPECT_NE(ctx()._modal, nullptr);
  pump({key(SDLK_ESCAPE)});
  EXPECT_EQ(ctx()._modal, nullptr);
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, GuidePagesFollowTheKeys) {
  settings->set("show_startup_help", true);
  mb->open_menu(2);
  rt->_open_startup_help_modal();
  mb->close();
  (*ctx()._modal)["pages"] = Json::array({"a", "b", "c"});
  auto idx = [&] { return ctx()._modal->get("idx").get<int>(); };
  pump({key(SDLK_LEFT)});
  EXPECT_EQ(idx(), 0);
  pump({key(SDLK_RIGHT), key(SDLK_KP_ENTER)});
  EXPECT_EQ(idx(), 2);
  pump({key(SDLK_UP), key(SDLK_SPACE), key(SDLK_BACKSPACE), key(SDLK_LEFT)});
  EXPECT_EQ(idx(), 1);
  pump({key(SDLK_RETURN), key(SDLK_RETURN)});  // the last page's Return dismisses
  EXPECT_EQ(ctx()._modal, nullptr);
  EXPECT_EQ(mb->open_menu_idx(), 2);  // the menu open when the guide started
  EXPECT_FALSE(settings->get_bool("show_startup_help"));
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, GuideKeysOnEachPage) {
  set_link(true, true, true);
  constexpr int DISMISSED = -1;
  struct Case {
    int idx;
    SDL_Keycode key;
    int want;  // the page shown after the key, or DISMISSED
  };
  const std::vector<Case> cases{
      {0, SDLK_LEFT, 0},         {3, SDLK_LEFT, 2},         {3, SDLK_RIGHT, 4},      {3, SDLK_RETURN, 4},
      {3, SDLK_KP_ENTER, 4},     {5, SDLK_RIGHT, DISMISSED}, {5, SDLK_RETURN, DISMISSED},
      {5, SDLK_KP_ENTER, DISMISSED}, {0, SDLK_ESCAPE, DISMISSED}, {2, SDLK_ESCAPE, DISMISSED},
      {2, SDLK_a, 2},            {2, SDLK_UP, 2},           {2, SDLK_SPACE, 2},
  };
  for (const Case& c : cases) {
    rt->_open_startup_help_modal();
    ASSERT_EQ(rt->_modal_type(), "startup_help");
    (*ctx()._modal)["idx"] = c.idx;
    pump({key(c.key)});
    if (c.want == DISMISSED) {
      EXPECT_EQ(ctx()._modal, nullptr) << c.idx << " " << SDL_GetKeyName(c.key);
    } else {
      ASSERT_NE(ctx()._modal, nullptr) << c.idx << " " << SDL_GetKeyName(c.key);
      EXPECT_EQ(ctx()._modal->get("idx"), c.want) << c.idx << " " << SDL_GetKeyName(c.key);
    }
    EXPECT_EQ(drain(), Events{});  // the guide takes every key: nothing reaches the adapter
  }
  // Before its first frame the guide may lack its page number: it reads as the first page.
  rt->_open_startup_help_modal();
  ctx()._modal->state->map.erase("idx");
  pump({key(SDLK_RIGHT)});
  EXPECT_EQ(ctx()._modal->get("idx"), 1);
}

// ---------------------------------------------------------------- pointer and wheel

TEST_F(Routing, PointerOverTheMirrorMovesTheAdapterCursor) {
  set_link(true, true, true);
  show_mirror(SDL_Rect{100, 50, 512, 256});
  pump({motion(100, 50), motion(611, 305), motion(612, 100), motion(300, 120), motion(301, 121)});
  EXPECT_EQ(drain(), (Events{"cmd MenuCursorXY [0,0]", "cmd MenuCursorXY [127,63]", "cmd MenuCursorXY [50,17]",
                             "cmd MenuCursorXY [50,17]"}));
  for (const std::function<void()>& open : std::vector<std::function<void()>>{
           [&] { badge->toggle_panel(); }, [&] { selector->_handle_port_dd_header_click(); }}) {
    open();
    pump({motion(300, 120)});
    EXPECT_EQ(drain(), Events{});
    badge->close();
    selector->close();
  }
  ctx()._open_modal(std::make_shared<LegacyModal>("about"));
  pump({motion(300, 120)});
  EXPECT_EQ(drain(), Events{});
  ctx()._close_modal();
  probe(*rt)._ssd_render_rect = SDL_Rect{0, 0, 0, 0};
  pump({motion(0, 0)});
  EXPECT_EQ(drain(), Events{});
  set_link(true, true, false);
  show_mirror(SDL_Rect{100, 50, 512, 256});
  pump({motion(300, 120)});
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, PointerAlongTheBarSwitchesTheOpenMenu) {
  set_link(true, true, true);
  show_mirror(SDL_Rect{0, 0, 800, 560});
  mb->open_menu(0);
  pump({motion(tab_center_x(3), 10)});
  EXPECT_EQ(mb->open_menu_idx(), 3);
  pump({motion(tab_center_x(3), 300)});
  EXPECT_EQ(mb->open_menu_idx(), 3);
  EXPECT_EQ(drain(), Events{});  // never the adapter's cursor while a menu is open
}

TEST_F(Routing, WheelScrollsTheAdapterMenuByFlippedClampedSteps) {
  set_link(true, true, true);
  struct Case {
    int y;
    bool flipped;
    Events want;
  };
  const std::vector<Case> cases{
      {1, false, {"cmd MenuScroll [255]"}}, {-1, false, {"cmd MenuScroll [1]"}},
      {3, false, {"cmd MenuScroll [253]"}}, {200, false, {"cmd MenuScroll [128]"}},
      {-200, false, {"cmd MenuScroll [127]"}}, {0, false, {}},
      {1, true, {"cmd MenuScroll [1]"}},     {-2, true, {"cmd MenuScroll [254]"}},
  };
  for (const Case& c : cases) {
    pump({wheel(c.y, c.flipped)});
    EXPECT_EQ(drain(), c.want) << c.y << (c.flipped ? " flipped" : "");
  }
  // Runs of turns arrive as they happened; the logic thread sums them.
  pump({wheel(1), wheel(1), wheel(-1)});
  EXPECT_EQ(drain(), (Events{"cmd MenuScroll [255]", "cmd MenuScroll [255]", "cmd MenuScroll [1]"}));
  mb->open_menu(0);
  pump({wheel(1)});
  EXPECT_EQ(drain(), Events{});
  mb->close();
  // A dialog without a wheel handler lets the turn through; one that uses it keeps it.
  ctx()._open_modal(std::make_shared<LegacyModal>("about"));
  pump({wheel(1)});
  EXPECT_EQ(drain(), (Events{"cmd MenuScroll [255]"}));
  int used = 0;
  ctx()._modal->_scroll_cb = [&](ModalState&, const SDL_Event&, int, int) { return ++used > 0; };
  pump({wheel(1)});
  EXPECT_EQ(used, 1);
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, WheelOverThePortListScrollsIt) {
  set_link(false, false, false);
  for (int i = 0; i < 10; ++i) ports.push_back("/dev/ttyS" + std::to_string(i));
  probe(*rt)._win_h = GUI_MIN_H;  // the lowest GUI layer holds 6 rows
  selector->_handle_port_dd_header_click();
  layout();
  ASSERT_EQ(selector->visible_rows(), 6);
  const SDL_Rect drop = *selector->list_rect();
  ctx()._set_main_mouse_pos(drop.x + 20, drop.y + 10);
  pump({wheel(-3)});
  EXPECT_EQ(selector->scroll(), 3);
  pump({wheel(-3)});
  EXPECT_EQ(selector->scroll(), 4);
  pump({wheel(10)});
  EXPECT_EQ(selector->scroll(), 0);
  PortSelectorProbe(*selector)._port_dd_visible_rows = 0;  // counts as one row
  pump({wheel(-20)});
  EXPECT_EQ(selector->scroll(), 9);
  set_link(true, true, true);
  ctx()._set_main_mouse_pos(10, 400);  // off the list: the list stays, nothing is sent
  pump({wheel(1)});
  EXPECT_EQ(selector->scroll(), 9);
  EXPECT_EQ(drain(), Events{});
}

// ---------------------------------------------------------------- clicks

TEST_F(Routing, ClicksOnTabsAndItems) {
  set_link(false, false, false);
  layout();
  click(tab_center_x(4), 10);  // Help
  EXPECT_EQ(mb->open_menu_idx(), 4);
  click(tab_center_x(4), 10);
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  click(tab_center_x(0), 10);
  click(tab_center_x(2), 10);
  EXPECT_EQ(mb->open_menu_idx(), 2);
  click(780 - PORT_W - 60, 10);  // bar background
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);

  const MenuStructure s = mb->_mb_menu_structure();
  auto item_at = [&](int menu, int entry) {
    SDL_Rect r = mb->_mb_item_rects(s, menu)[static_cast<std::size_t>(entry)];
    return std::make_pair(r.x + 5, r.y + r.h / 2);
  };
  // Device: "Open Menu" is disabled, the separator does nothing: the menu stays open.
  mb->open_menu(0);
  for (int entry : {0, 2}) {
    auto [x, y] = item_at(0, entry);
    click(x, y);
    EXPECT_EQ(mb->open_menu_idx(), 0);
  }
  // Help > "Check for Updates" posts and closes; Help > "About" opens its dialog.
  mb->open_menu(4);
  auto [cx, cy] = item_at(4, 3);
  click(cx, cy);
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  EXPECT_EQ(drain(), (Events{"check_app_update"}));
  mb->open_menu(4);
  auto [ax, ay] = item_at(4, 0);
  click(ax, ay);
  EXPECT_EQ(rt->_modal_type(), "about");
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  ctx()._close_modal();
  // Settings > "Deadzones" opens the settings dialog on its preset.
  mb->open_menu(3);
  auto [dx, dy] = item_at(3, 2);
  click(dx, dy);
  EXPECT_EQ(rt->_modal_type(), "setting");
  EXPECT_EQ(ctx()._modal->get("kind"), "deadzones");
  ctx()._close_modal();
  // A click below the bar outside the items closes the menu and goes no further.
  set_link(true, true, true);
  show_mirror(SDL_Rect{0, 0, 800, 560});
  mb->open_menu(1);
  click(700, 400);
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, BarClicksCountOnlyWhileTheBarShows) {
  set_link(true, true, true);
  layout();
  show_mirror(SDL_Rect{0, 0, 800, 560});
  focus = false;  // the window lacks the pointer focus: the bar is hidden
  click(tab_center_x(0), 10);
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  EXPECT_EQ(drain().size(), 2u);  // the click went to the mirror
}

TEST_F(Routing, BadgeAndPanelClicks) {
  set_link(true, true, true);
  shared.with_lock([](SharedState& s) {
    s.device_name = "Sim";
    s.device_version = "1.0";
  });
  show_mirror(SDL_Rect{0, 0, 800, 560});
  layout();
  ASSERT_TRUE(badge->badge_rect());
  const SDL_Rect b = *badge->badge_rect();
  // Opening the panel closes an open menu, or the open port list.
  for (const std::function<void()>& open_other : std::vector<std::function<void()>>{
           [&] { mb->open_menu(1); }, [&] { selector->_handle_port_dd_header_click(); }}) {
    badge->close();
    open_other();
    layout();
    click(b.x + 2, b.y + 2);
    EXPECT_TRUE(badge->is_open());
    EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
    EXPECT_FALSE(selector->is_open());
  }
  layout();
  ASSERT_TRUE(badge->panel_rect());
  const SDL_Rect p = *badge->panel_rect();
  click(p.x + 5, p.y + p.h - 1);  // inside the panel: nothing
  EXPECT_TRUE(badge->is_open());
  click(p.x + 5, p.y + p.h, SDL_BUTTON_RIGHT);  // a secondary press closes nothing
  EXPECT_TRUE(badge->is_open());
  EXPECT_EQ(drain(), Events{});
  click(p.x + 5, p.y + p.h);  // just below it: closes and goes on to the mirror
  EXPECT_FALSE(badge->is_open());
  EXPECT_EQ(drain().size(), 2u);
  click(b.x + b.w - 1, b.y + b.h - 1);
  EXPECT_TRUE(badge->is_open());
  click(b.x + 1, b.y + 1);
  EXPECT_FALSE(badge->is_open());
}

TEST_F(Routing, PortSelectorRowsAndDisconnect) {
  ports = {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyS4"};
  set_link(true, false, false, "/dev/ttyACM0");
  mb->open_menu(2);
  layout();
  const SDL_Rect field = selector->field_rect();
  EXPECT_EQ(field.x, 800 - 175 - 12);
  click(field.x + 5, 5);
  EXPECT_TRUE(selector->is_open());
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  EXPECT_EQ(selector->port_names(), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS4"}));
  layout();
  const SDL_Rect drop = *selector->list_rect();
  EXPECT_EQ(drop.x, field.x + 175 - 200);
  EXPECT_EQ(drop.h, 105);
  // rel_y 66..74 is the separator, -4..-1 the top margin: nothing, the list stays open.
  for (int rel : {-4, -1, 66, 74}) {
    click(drop.x + 50, drop.y + 4 + rel);
    EXPECT_TRUE(selector->is_open()) << rel;
  }
  EXPECT_EQ(drain(), Events{});
  // The open port picked again: nothing posted, the list closes.
  click(drop.x + 50, drop.y + 4 + 22 + 3);
  EXPECT_FALSE(selector->is_open());
  EXPECT_EQ(drain(), Events{});
  // Another port: posted and saved.
  selector->_handle_port_dd_header_click();
  click(drop.x + 199, drop.y + 4 + 44 + 21);
  EXPECT_EQ(drain(), (Events{"open_port /dev/ttyS4"}));
  EXPECT_EQ(settings->get_text("port"), "/dev/ttyS4");
  EXPECT_FALSE(selector->is_open());
  // Disconnect: from rel_y 75 down to the bottom margin.
  for (int rel : {75, 100}) {
    selector->_handle_port_dd_header_click();
    click(drop.x + 1, drop.y + 4 + rel);
    EXPECT_EQ(drain(), (Events{"close_port"})) << rel;
    EXPECT_FALSE(selector->is_open());
  }
  // A click in the bar outside selector and list (a tab included) only closes the list.
  selector->_handle_port_dd_header_click();
  click(tab_center_x(0), 10);
  EXPECT_FALSE(selector->is_open());
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
}

TEST_F(Routing, PortListWithNoPortsAndAnOpenPort) {
  set_link(true, false, false);
  selector->_handle_port_dd_header_click();
  layout();
  const SDL_Rect drop = *selector->list_rect();
  EXPECT_EQ(drop.h, 61);
  click(drop.x + 5, drop.y + 4 + 30);
  EXPECT_TRUE(selector->is_open());
  EXPECT_EQ(drain(), Events{});
  click(drop.x + 5, drop.y + 4 + 31);
  EXPECT_EQ(drain(), (Events{"close_port"}));
}

TEST_F(Routing, PortListRowsScrollAndRefresh) {
  set_link(true, false, false);
  for (int i = 0; i < 30; ++i) ports.push_back("/dev/ttyS" + std::to_string(i));
  probe(*rt)._win_h = 560;
  selector->_handle_port_dd_header_click();
  layout();
  EXPECT_EQ(selector->visible_rows(), 22);
  EXPECT_EQ(selector->list_rect()->h, 523);
  selector->_scroll_by(3);
  layout();
  const SDL_Rect drop = *selector->list_rect();
  click(drop.x + 5, drop.y + 4);
  EXPECT_EQ(drain(), (Events{"open_port /dev/ttyS3"}));
  // A list that shrinks while scrolled comes back to the top at the next refresh, which
  // is due only when strictly more than 1000 ms have passed since the list was read.
  selector->_handle_port_dd_header_click();
  selector->_scroll_by(8);
  ASSERT_EQ(selector->scroll(), 8);
  ports.resize(3);
  ticks += 1000;
  layout();
  EXPECT_EQ(selector->port_names().size(), 30u);
  ticks += 1;
  layout();
  EXPECT_EQ(selector->port_names().size(), 3u);
  EXPECT_EQ(selector->scroll(), 0);
}

TEST_F(Routing, MirrorClicksSendClickThenPosition) {
  set_link(true, true, true);
  show_mirror(SDL_Rect{100, 50, 512, 256});
  ctx()._set_main_mouse_pos(400, 400);
  ticks = 100'000;  // the bar is hidden: clicks at the top reach the mirror too
  struct Case {
    int x, y, button;
    Events want;
  };
  const std::vector<Case> cases{
      {100, 50, SDL_BUTTON_LEFT, {"cmd MenuCursorClick", "cmd MenuCursorXY [0,0]"}},
      {611, 305, SDL_BUTTON_LEFT, {"cmd MenuCursorClick", "cmd MenuCursorXY [127,63]"}},
      {355, 177, SDL_BUTTON_RIGHT, {"cmd MenuCursorRClick", "cmd MenuCursorXY [63,31]"}},
      {612, 306, SDL_BUTTON_LEFT, {}},
      {355, 177, SDL_BUTTON_MIDDLE, {}},
  };
  for (const Case& c : cases) {
    click(c.x, c.y, c.button);
    EXPECT_EQ(drain(), c.want) << c.x << "," << c.y << " button " << c.button;
  }
  // The port list open: a primary click on the mirror closes it and sends in the same press.
  selector->_handle_port_dd_header_click();
  layout();
  ASSERT_TRUE(selector->list_rect());
  ASSERT_FALSE(rect_contains(*selector->list_rect(), 355, 177));
  click(355, 177);
  EXPECT_FALSE(selector->is_open());
  EXPECT_EQ(drain(), (Events{"cmd MenuCursorClick", "cmd MenuCursorXY [63,31]"}));
  // A menu open: the primary click only closes it; a secondary one does nothing at all.
  mb->open_menu(1);
  click(355, 177, SDL_BUTTON_RIGHT);
  EXPECT_EQ(mb->open_menu_idx(), 1);
  click(355, 177);
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  EXPECT_EQ(drain(), Events{});
  // No device screen on show: nothing.
  probe(*rt)._ssd_surf.reset();
  click(355, 177);
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, ClicksWithADialogOpenReachOnlyTheDialog) {
  set_link(true, true, true);
  show_mirror(SDL_Rect{0, 0, 800, 560});
  layout();
  auto m = std::make_shared<LegacyModal>("about");
  (*m)["rect"] = Json::array({200, 100, 300, 200});
  int inside = 0;
  m->_click_cb = [&](ModalState&, int, int) { return ++inside > 0; };
  ctx()._open_modal(m);
  click(250, 150);
  click(250, 150, SDL_BUTTON_MIDDLE);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(ctx()._modal, m);
  EXPECT_EQ(drain(), Events{});
  click(tab_center_x(0), 10);  // outside: closes a dialog that allows it, nothing else
  EXPECT_EQ(ctx()._modal, nullptr);
  EXPECT_EQ(mb->open_menu_idx(), std::nullopt);
  EXPECT_EQ(drain(), Events{});
  m->_outside_dismiss = false;
  ctx()._open_modal(m);
  click(10, 400);
  EXPECT_EQ(ctx()._modal, m);
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, SideButtonsAreDropped) {
  // Any press outside a dialog that closes on outside clicks closes it, whichever button:
  // that tells whether the side buttons (4 and 5) reach the click routing at all.
  set_link(true, true, true);
  layout();
  auto m = std::make_shared<LegacyModal>("about");
  (*m)["rect"] = Json::array({200, 100, 300, 200});
  ctx()._open_modal(m);
  click(10, 400, 4);
  click(10, 400, 5);
  EXPECT_EQ(ctx()._modal, m);
  click(10, 400, SDL_BUTTON_MIDDLE);
  EXPECT_EQ(ctx()._modal, nullptr);
  // They move the pointer all the same.
  pump({press(321, 123, 4)});
  EXPECT_EQ(ctx()._main_mouse_pos, std::make_pair(321, 123));
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, ProgressOverlayStopsAllInput) {
  set_link(true, true, true);
  show_mirror(SDL_Rect{0, 0, 800, 560});
  layout();
  ctx()._open_modal(std::make_shared<LegacyModal>("about"));
  shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Writing", 1, 10, false}; });
  pump({key(SDLK_ESCAPE), press(10, 400), wheel(1), motion(300, 300)});
  EXPECT_NE(ctx()._modal, nullptr);
  ctx()._close_modal();
  selector->_handle_port_dd_header_click();
  pump({key(SDLK_ESCAPE), press(selector->field_rect().x + 3, 3), wheel(1), motion(300, 300)});
  EXPECT_TRUE(selector->is_open());
  EXPECT_EQ(drain(), Events{});
  EXPECT_EQ(ctx()._main_mouse_pos, std::make_pair(300, 300));
}

// ---------------------------------------------------------------- window events

TEST_F(Routing, CloseRequestsAndThePointerLeaving) {
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  probe(*rt)._win_w = 801;
  probe(*rt)._win_h = 560;
  pump({leave});
  EXPECT_EQ(ctx()._main_mouse_pos, std::make_pair(400, 2560));

  // Refused while a firmware update runs.
  shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Flashing page 3", 3, 122, false}; });
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  pump({quit});
  EXPECT_FALSE(rt->quit_event().is_set());
  EXPECT_EQ(probe(*rt)._status_msg, "Firmware update in progress - close is temporarily disabled.");
  shared.with_lock([](SharedState& s) { s.progress.reset(); });
  // Accepted otherwise; the rest of the batch is dropped.
  set_link(true, true, true);
  pump({quit, key(SDLK_UP)});
  EXPECT_TRUE(rt->quit_event().is_set());
  EXPECT_EQ(drain(), Events{});
}

TEST_F(Routing, ResizesStoreTheUsersSizeOncePerPass) {
  auto skins = load({TestSkin("pad", "Pad", "nes")});
  rt->_shutdown();
  rt.reset();
  start(skins);
  find_components();
  ASSERT_TRUE(ctx()._skin && ctx()._bg);
  const std::string key = background_setting_key(*ctx()._skin, *ctx()._bg);
  auto resized = [](int w, int h) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = w;
    e.window.data2 = h;
    return e;
  };
  int writes = 0;
  settings->set_change_hook(this, [&writes] { ++writes; });
  // The size the program set itself comes back as an event: not stored.
  pump({resized(ctx()._win_w, ctx()._win_h)});
  EXPECT_FALSE(settings->get("skin_window_sizes").contains(key));
  EXPECT_EQ(writes, 0);
  // A drag: many sizes, one write of the last.
  pump({resized(500, 300), resized(560, 330), resized(640, 400)});
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(ctx()._win_w, 640);
  EXPECT_EQ(ctx()._win_h, 400);
  EXPECT_EQ(settings->get("skin_window_sizes")[key], SettingsValue::array({640, 400}));
  // The next pass's drag is the next write.
  pump({resized(600, 380), resized(610, 390)});
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(settings->get("skin_window_sizes")[key], SettingsValue::array({610, 390}));
  settings->clear_change_hook(this);
}

}  // namespace
}  // namespace tavrel::test
