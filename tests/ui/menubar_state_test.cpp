// The state the menu bar, the port selector and the device badge keep between frames:
// at most one of a menu, the port list and the details panel is open, whichever way one
// opens.

#include <gtest/gtest.h>

#include <functional>

#include "menubar_fixture.h"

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

}  // namespace
}  // namespace tavrel::test
