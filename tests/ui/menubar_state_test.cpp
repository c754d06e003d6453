// The state the menu bar, the port selector and the device badge keep between frames:
// at most one of a menu, the port list and the details panel is open, whichever way one
// opens; and the Quick Start Guide's own drawing of the bar leaves all of it as the
// window's last frame left it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "menubar_fixture.h"
#include "ui/dialogs/startup_help_pages.h"

namespace tavrel::test {
namespace {

class BarState : public MenuBarFixture {
 protected:
  // Normal mode with a device to name, so that the badge is drawn.
  void with_badge() {
    set_link(true, true, true);
    shared.with_lock([](SharedState& s) {
      s.device_name = "Sim";
      s.device_version = "1.0";
    });
  }

  // The open layers, as "menu 1", "list", "panel", joined by " + " ("" for none).
  std::string open_layers() {
    std::string out;
    auto add = [&out](const std::string& s) { out += (out.empty() ? "" : " + ") + s; };
    if (const std::optional<int> menu = mb->open_menu_idx()) add("menu " + std::to_string(*menu));
    if (selector->is_open()) add("list");
    if (badge->is_open()) add("panel");
    return out;
  }

  void click_field() { click(selector->field_rect().x + 5, 5); }
  void click_badge() {
    ASSERT_TRUE(badge->badge_rect());
    click(badge->badge_rect()->x + 2, badge->badge_rect()->y + 2);
  }
};

TEST_F(BarState, OpeningOneLayerClosesTheOtherTwo) {
  with_badge();
  layout();
  struct Start {
    const char* what;
    std::function<void()> open;
  };
  const std::vector<Start> starts{
      {"menu 1", [&] { click(tab_center_x(1), 10); }},
      {"list", [&] { click_field(); }},
      {"panel", [&] { click_badge(); }},
  };
  struct Case {
    const char* how;
    std::function<void()> act;
    const char* after_menu;  // the open layers after it, from each start
    const char* after_list;
    const char* after_panel;
  };
  const std::vector<Case> cases{
      // The click routing: a tab click while the list is open only closes the list.
      {"a click on tab 3", [&] { click(tab_center_x(3), 10); }, "menu 3", "", "menu 3"},
      {"a click on the port field", [&] { click_field(); }, "list", "", "list"},
      {"a click on the badge", [&] { click_badge(); }, "panel", "panel", ""},
      // The components' own openers, which the routing and the guide use.
      {"the bar opening menu 3", [&] { mb->open_menu(3); }, "menu 3", "menu 3", "menu 3"},
      {"the port field's opener", [&] { selector->_handle_port_dd_header_click(); }, "list", "", "list"},
      {"the badge's toggle", [&] { badge->toggle_panel(); }, "panel", "panel", ""},
      // The guide holds its page's menu open, and brings back the menu of its start when
      // it is dismissed.
      {"the guide holding menu 3", [&] { ctx().guide_bar.hold_menu(3); }, "menu 3", "menu 3", "menu 3"},
      {"the guide dismissed back to menu 3",
       [&] {
         rt->_open_startup_help_modal();
         (*ctx()._modal)["prev_mb_open_idx"] = 3;
         pump({key(SDLK_ESCAPE)});
         ASSERT_EQ(ctx()._modal, nullptr);
       },
       "menu 3", "menu 3", "menu 3"},
  };
  for (const Case& c : cases) {
    const char* const want[] = {c.after_menu, c.after_list, c.after_panel};
    for (std::size_t i = 0; i < starts.size(); ++i) {
      SCOPED_TRACE(std::string(c.how) + ", " + starts[i].what + " open");
      mb->close();
      selector->close();
      badge->close();
      layout();
      starts[i].open();
      layout();
      ASSERT_EQ(open_layers(), starts[i].what);
      c.act();
      EXPECT_EQ(open_layers(), want[i]);
    }
  }
  EXPECT_EQ(drain(), std::vector<std::string>{});
}

// What a click, a wheel turn or the show rule reads of the bar, the badge and the selector,
// as text for readable failures.
std::string rect_text(const SDL_Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}
std::string rect_text(const std::optional<SDL_Rect>& r) { return r ? rect_text(*r) : "none"; }

struct Seen {
  std::optional<int> menu;
  bool list_open = false, panel_open = false;
  SDL_Rect field{0, 0, 0, 0};
  std::optional<SDL_Rect> list, badge, panel;
  int scroll = 0, rows = 0;

  std::string text() const {
    return "menu " + (menu ? std::to_string(*menu) : "none") + ", list " + (list_open ? "open" : "closed") +
           ", panel " + (panel_open ? "open" : "closed") + ", field " + rect_text(field) + ", list at " +
           rect_text(list) + ", badge " + rect_text(badge) + ", panel at " + rect_text(panel) + ", scroll " +
           std::to_string(scroll) + ", rows " + std::to_string(rows);
  }
};

TEST_F(BarState, TheGuidesDrawingLeavesTheWindowsHitsAsTheyWere) {
  // A short window: its GUI layer is scaled up to the least height, while the guide's scene
  // keeps the window's width and grows to hold the bubble. The bar drawn into the scene
  // therefore puts the field, the badge, the panel and the list elsewhere, shows another
  // number of rows and clamps the scroll otherwise, and has no room for the badge at all,
  // which closes the panel.
  rt->_set_window_size(590, 150);
  with_badge();
  for (int i = 0; i < 30; ++i) ports.push_back("/dev/ttyS" + std::to_string(i));
  ticks = 1000;  // in the start-up period: the bar shows with nothing open
  auto seen = [&] {
    Seen s;
    s.menu = mb->open_menu_idx();
    s.list_open = selector->is_open();
    s.panel_open = badge->is_open();
    s.field = selector->field_rect();
    s.list = selector->list_rect();
    s.badge = badge->badge_rect();
    s.panel = badge->panel_rect();
    s.scroll = selector->scroll();
    s.rows = selector->visible_rows();
    return s;
  };
  struct Start {
    const char* what;
    std::function<void()> open;
  };
  const std::vector<Start> starts{
      {"nothing open", [] {}},
      {"menu 1", [&] { mb->open_menu(1); }},
      {"the list scrolled to its end",
       [&] {
         selector->_handle_port_dd_header_click();
         rt->_request_redraw();
         frame();  // the rows that fit the window
         selector->_scroll_by(30);
       }},
      {"the panel", [&] { badge->toggle_panel(); }},
  };
  const Json pages = startup_help_pages();
  const std::vector<std::string> tabs = ctx().guide_bar.tab_labels();
  for (const Start& start : starts) {
    for (int page = 0; page < static_cast<int>(pages.size()); ++page) {
      SCOPED_TRACE(std::string(start.what) + ", page " + std::to_string(page));
      probe(*rt)._modal.reset();
      mb->close();
      selector->close();
      badge->close();
      start.open();
      rt->_request_redraw();
      frame();
      const Seen before = seen();
      ASSERT_TRUE(before.badge);

      rt->_open_startup_help_modal();
      ASSERT_EQ(rt->_modal_type(), "startup_help");
      (*ctx()._modal)["idx"] = page;
      frame();

      // The page's menu stays held open, as the guide means it to (a page without one
      // closes any menu); everything else is the window's.
      Seen want = before;
      const Json& tab = pages[static_cast<std::size_t>(page)]["menu_tab"];
      if (tab.is_string()) {
        const auto it = std::find(tabs.begin(), tabs.end(), tab.get<std::string>());
        ASSERT_NE(it, tabs.end());
        want.menu = static_cast<int>(it - tabs.begin());
        want.list_open = want.panel_open = false;
      } else {
        want.menu.reset();
      }
      EXPECT_EQ(seen().text(), want.text());
    }
  }
}

}  // namespace
}  // namespace tavrel::test
