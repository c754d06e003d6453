// A forced firmware offer stays open until it is answered: Escape, a click beside it,
// every menu item, every dialog opener and every result that the shared-state intake
// turns into a dialog leave it where it is.

#include <gtest/gtest.h>

#include <functional>

#include "menubar_fixture.h"
#include "ui/dialogs/fw_update_dialog.h"

namespace tavrel::test {
namespace {

const Json OFFER = {{"device", "Pad"},
                    {"version", "1.11.0"},
                    {"url", "https://example.invalid/fw.bin"},
                    {"page_url", "https://example.invalid/"},
                    {"changelog", Json::array()}};

class ForcedOffer : public MenuBarFixture {
 protected:
  void SetUp() override {
    MenuBarFixture::SetUp();
    // An adapter on the forced firmware, with everything that makes each opener open.
    set_link(true, true, true);
    shared.with_lock([](SharedState& s) {
      s.device_name = "Pad";
      s.device_version = "V1.10.0";
      s.cap_has_menu_combo = true;
      s.menu_combo = std::make_shared<const MenuCombo>(MenuCombo{{"GC", {"Start", "Z"}}});
    });
    settings->set("show_adapter_menu", true);
    ui().open_fw_update_modal(OFFER);
    ASSERT_TRUE(forced_fw_offer_showing(ctx()));
    offer = ctx()._modal;
    frame();  // drawn once, so that its panel is where clicks are tested
  }

  WindowUi& ui() { return *static_cast<WindowUi*>(rt->ui()); }

  std::shared_ptr<LegacyModal> offer;
};

TEST_F(ForcedOffer, StaysThroughEscapeClicksBesideItAndEveryOpener) {
  const struct {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"Escape", [&] { pump({key(SDLK_ESCAPE)}); }},
      {"click beside the panel", [&] { click(2, ctx()._win_h - 2); }},
      {"right click beside the panel", [&] { click(2, ctx()._win_h - 2, SDL_BUTTON_RIGHT); }},
      {"About", [&] { ui()._open_about_modal(); }},
      {"Update Firmware", [&] { ui()._open_fw_check_modal(); }},
      {"Select Skin", [&] { ui()._open_skin_modal(); }},
      {"Select Skin of a type", [&] { ui()._open_skin_modal(std::string("gamecube")); }},
      {"Deadzones", [&] { ui()._open_setting_modal("deadzones"); }},
      {"Advanced Settings", [&] { ui()._open_setting_modal("advanced"); }},
      {"Skin Search Dirs", [&] { ui()._open_skin_dirs_modal(); }},
      {"Menu Combo", [&] { ui()._open_menu_combo_modal(); }},
      {"Quick Start Guide", [&] { ui()._open_quick_start_guide(); }},
      {"startup help", [&] { ui().open_startup_help_modal(); }},
      {"first-run wizard", [&] { ui().open_first_run_skins_modal(); }},
      {"port error", [&] { ui().open_port_error_modal("/dev/ttyACM0", "Permission denied"); }},
      {"program offer", [&] { ui().open_update_modal(Json{{"version", "V9.0.0"}}); }},
      {"another firmware offer", [&] { ui().open_fw_update_modal(Json{{"device", "Pad"}, {"version", "9.0.0"}}); }},
      {"every menu item",
       [&] {
         for (const Menu& menu : mb->_mb_menu_structure())
           for (const MenuEntry& e : menu.entries)
             if (e && e->action) e->action();
       }},
      // What the intake turns into dialogs, and the late answer of a menu combination
      // save that was left with Cancel.
      {"menu combo saved", [&] { shared.with_lock([](SharedState& s) { s.menu_combo_save_result = "ok"; }); }},
      {"menu combo failed", [&] { shared.with_lock([](SharedState& s) { s.menu_combo_save_result = "fail"; }); }},
      {"port refused",
       [&] {
         shared.with_lock([](SharedState& s) {
           s.port_open_error = std::make_pair(std::string("/dev/ttyACM0"), std::string("Permission denied"));
         });
       }},
      {"program offer on request", [&] { shared.with_lock([](SharedState& s) { s.manual_update_result = Json{{"version", "V9.0.0"}}; }); }},
      {"firmware check found",
       [&] { shared.with_lock([](SharedState& s) { s.fw_manual_check_result = Json{{"found", true}, {"info", OFFER}}; }); }},
      {"offers held for a free slot",
       [&] {
         probe(*rt)._pending_update_info = Json{{"version", "V9.0.0"}};
         probe(*rt)._pending_fw_update_info = OFFER;
       }},
  };
  for (const auto& c : cases) {
    ctx()._open_modal(offer);  // each case on its own, whatever an earlier one did
    c.act();
    frame();  // the intake, then the frame that opens held offers
    EXPECT_TRUE(ctx()._modal == offer) << c.name << " left " << (ctx()._modal ? rt->_modal_type() : "no dialog");
    drain();
  }
}

}  // namespace
}  // namespace tavrel::test
