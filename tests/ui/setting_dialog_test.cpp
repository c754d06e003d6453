// The settings dialog in a real render thread: which controls act, what they store and
// announce, and the rows that follow the skin or the port state at opening.

#include "ui/dialogs/setting_dialog.h"
#include "ui/dialog_test_support.h"

namespace tavrel::test {
namespace {

// Drives the settings dialog inside a started render thread through the shared dialog fixture.
// Each case stores its settings or port state first, opens a preset by name and draws one frame,
// then finds a row's controls by where they were drawn. A click goes through click_centre, and the
// result is checked in three places: the stored setting, the events drained from the UI queue, and
// the dialog's state. Some rows take their enabled state from the port or skin as it was at
// opening, so cases that change that state reopen the dialog.
class SettingDialog : public DialogFixture {
 protected:
  // The row's controls as drawn: switch, and for a combo row minus and plus.
  struct Row {
    std::shared_ptr<ToggleButtonWidget> sw;
    std::shared_ptr<ButtonWidget> minus, plus;
  };
  // Takes the i-th drawn toggle as the row's switch and pairs it with the buttons on the same y
  // whose text is the minus sign U+2212 or "+". A row without steppers leaves minus and plus null,
  // and at() throws when fewer than i+1 toggles exist.
  Row row(int i) {
    Row r;
    r.sw = widgets<ToggleButtonWidget>().at(static_cast<std::size_t>(i));
    for (const auto& b : widgets<ButtonWidget>()) {
      if (b->rect.y != r.sw->rect.y) continue;
      if (b->text == "\u2212") r.minus = b;
      if (b->text == "+") r.plus = b;
    }
    return r;
  }
  // Draws right after opening so that widgets() and row() see this preset's controls.
  void open(const std::string& kind) {
    _open_setting_modal(ctx(), kind);
    draw();
  }
  // Builds the args a settings_changed event carries; for example, ev("n64_dz_en", 1) gives
  // ["n64_dz_en", 1].
  Json ev(const std::string& key, Json v) { return Json::array({key, v}); }
};

TEST_F(SettingDialog, EdgeCases) {
  start();
  run_cases({
      {"dead zone switch OFF: steppers inert, number kept when switched ON",
       [this] {
         settings->set("n64_dz_en", 0);
         settings->set("n64_dz", 8);
         open("deadzones");
         auto r = row(0);
         EXPECT_FALSE(r.minus->enabled);
         EXPECT_FALSE(r.plus->enabled);
         // With the switch OFF, this click must leave both the stored number and the queue
         // untouched.
         click_centre(r.plus->rect);  // a disabled control does nothing
         EXPECT_EQ(settings->get_int("n64_dz"), 8);
         EXPECT_TRUE(events().empty());
         click_centre(r.sw->rect);
         EXPECT_EQ(settings->get("n64_dz_en"), SettingsValue(1));
         auto evs = events();
         ASSERT_EQ(evs.size(), 1u);
         EXPECT_EQ(evs[0].kind, "settings_changed");
         EXPECT_EQ(evs[0].args, ev("n64_dz_en", 1));
         // Draws again and re-reads the row, because the earlier widget pointers show the state
         // from before the click.
         draw();
         r = row(0);
         EXPECT_TRUE(r.sw->is_on);
         EXPECT_TRUE(r.plus->enabled);
         EXPECT_EQ(settings->get_int("n64_dz"), 8);
       }},
      {"at 127 plus stores nothing; at 0 minus likewise",
       [this] {
         settings->set("gc_dz_en", 1);
         settings->set("gc_dz", 127);
         open("deadzones");
         click_centre(row(1).plus->rect);
         EXPECT_TRUE(events().empty());
         // Changes the value while the dialog is open, and the draw brings the row up to date, so
         // the minus click starts from 0.
         settings->set("gc_dz", 0);
         draw();
         click_centre(row(1).minus->rect);
         EXPECT_TRUE(events().empty());
         EXPECT_EQ(settings->get("gc_dz"), SettingsValue(0));
       }},
      {"a hand-edited 200: plus stores 127, minus 199",
       [this] {
         settings->set("gc_c_dz_en", 1);
         settings->set("gc_c_dz", 200);
         open("deadzones");
         // 200 lies above 127. Plus clamps it to 127 instead of storing 201, while minus steps it
         // plainly to 199, and each click announces its value.
         click_centre(row(2).plus->rect);
         EXPECT_EQ(settings->get("gc_c_dz"), SettingsValue(127));
         settings->set("gc_c_dz", 200);
         draw();
         click_centre(row(2).minus->rect);
         EXPECT_EQ(settings->get("gc_c_dz"), SettingsValue(199));
         auto evs = events();
         ASSERT_EQ(evs.size(), 2u);
         EXPECT_EQ(evs[0].args, ev("gc_c_dz", 127));
         EXPECT_EQ(evs[1].args, ev("gc_c_dz", 199));
       }},
      {"port open at opening: Force Legacy Mode stays inert until reopened",
       [this] {
         shared.with_lock([](SharedState& s) { s.port_open = true; });
         settings->set("force_legacy_mode", 0);
         open("advanced");
         EXPECT_FALSE(row(2).sw->enabled);
         // Closing the port while the dialog is open does not re-enable the switch; only reopening
         // at 339 does.
         shared.with_lock([](SharedState& s) { s.port_open = false; });
         draw();
         EXPECT_FALSE(row(2).sw->enabled);
         click_centre(row(2).sw->rect);
         EXPECT_EQ(settings->get("force_legacy_mode"), SettingsValue(0));
         open("advanced");
         EXPECT_TRUE(row(2).sw->enabled);
       }},
      {"no skin on show: Show Counters inert but reads the setting",
       [this] {
         settings->set("show_counters", 1);
         open("advanced");
         // No skin is shown in this fixture, so the row is disabled, yet its switch still reflects
         // the stored 1.
         EXPECT_FALSE(row(1).sw->enabled);
         EXPECT_TRUE(row(1).sw->is_on);
       }},
      {"App Update Check is inverted and stores a boolean",
       [this] {
         // Stored false shows as ON; a click flips it and stores the boolean true rather than 1.
         settings->set("disable_update_check", false);
         open("advanced");
         EXPECT_TRUE(row(3).sw->is_on);
         click_centre(row(3).sw->rect);
         EXPECT_EQ(settings->get("disable_update_check"), SettingsValue(true));
         EXPECT_EQ(events().at(0).args, ev("disable_update_check", true));
         draw();
         EXPECT_FALSE(row(3).sw->is_on);
       }},
      {"a plain toggle stores 0 or 1 whatever was stored",
       [this] {
         settings->set("show_adapter_menu", true);
         open("advanced");
         // The stored value was the boolean true, and the click turns it into the integer 0.
         click_centre(row(0).sw->rect);
         EXPECT_EQ(settings->get("show_adapter_menu"), SettingsValue(0));
       }},
      {"a click beside the controls keeps the dialog; outside closes it unchanged",
       [this] {
         open("deadzones");
         const SettingsValue before = settings->get("n64_dz");
         // Design coordinates inside the 440x200 panel, away from every control.
         click_design(5, 180);
         EXPECT_EQ(modal_type(), "setting");
         EXPECT_TRUE(click_outside());
         EXPECT_EQ(modal_type(), "");
         EXPECT_EQ(settings->get("n64_dz"), before);
         EXPECT_TRUE(events().empty());
       }},
      {"OK closes; another preset name opens nothing",
       [this] {
         open("deadzones");
         EXPECT_EQ(state().get("title"), "Deadzone Settings");
         EXPECT_EQ(state().get("_design_size"), Json::array({440, 200}));
         click_centre(button("OK")->rect);
         EXPECT_EQ(modal_type(), "");
         // "colours" is no preset, so no dialog replaces the closed one.
         _open_setting_modal(ctx(), "colours");
         EXPECT_EQ(modal_type(), "");
       }},
  });
}

TEST_F(SettingDialog, AdvancedPanelHoldsFiveRows) {
  start();
  _open_setting_modal(ctx(), "advanced");
  draw();
  // The advanced panel is 248 high against the deadzones panel's 200, and it has five toggles, one
  // per entry in its "rows" state.
  EXPECT_EQ(state().get("_design_size"), Json::array({440, 248}));
  EXPECT_EQ(widgets<ToggleButtonWidget>().size(), 5u);
  EXPECT_EQ(state().get("rows").size(), 5u);
}

}  // namespace
}  // namespace tavrel::test
