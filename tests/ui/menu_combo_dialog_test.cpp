// The menu button combination editor: opening rules, the toggle and save rules through
// clicks on its pictures and buttons, and end to end over a pseudo-terminal: the saved
// combination arrives at the simulated adapter as the exact command, and a refused save
// shows the failure.

#include "link/serial_thread.h"
#include "logic/logic_thread.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialog_test_support.h"
#include "wait_until.h"

namespace tavrel::test {
namespace {

MenuCombo combo(std::initializer_list<std::pair<std::string, std::vector<std::string>>> l) { return MenuCombo(l); }

class MenuComboDialog : public DialogFixture {
 protected:
  void set_combo(const MenuCombo& c) {
    auto v = std::make_shared<const MenuCombo>(c);
    shared.with_lock([&](SharedState& s) {
      s.menu_combo = v;
      s.connected = true;
    });
  }
  void open() {
    _open_menu_combo_modal(ctx());
    if (ctx()._modal) draw();
  }
  std::shared_ptr<ImageButtonWidget> picture(const std::string& name) {
    for (const auto& w : widgets<ImageButtonWidget>())
      if (w->btn_name == name) return w;
    return nullptr;
  }
  void toggle(const std::string& name) {
    auto p = picture(name);
    ASSERT_TRUE(p) << name;
    click_centre(p->rect);
    draw();
  }
  Json draft(const std::string& key) { return state().get("draft")[key]; }
};

TEST_F(MenuComboDialog, OpensOnlyWithACombinationAndPicksTheTab) {
  start();
  open();
  EXPECT_EQ(modal_type(), "");  // nothing reported
  set_combo(combo({{"SNES", {"A"}}}));
  open();
  EXPECT_EQ(modal_type(), "");  // no key the editor knows
  set_combo(combo({{"N64", {"Start", "Z"}}}));
  open();
  EXPECT_EQ(state().get("tab_types"), Json::array({"N64"}));
  EXPECT_EQ(widgets<TabWidget>().size(), 1u);
  EXPECT_EQ(widgets<TabWidget>()[0]->text, "N64");
  EXPECT_EQ(widgets<ImageButtonWidget>().size(), 14u);  // every picture is there

  set_combo(combo({{"WCC", {"Plus", "Minus"}}, {"GC", {"Start", "Z"}}}));
  open();
  EXPECT_EQ(state().get("tab_types"), Json::array({"GC", "WCC"}));  // tab order, not report order
}

TEST_F(MenuComboDialog, TheSkinOnShowPicksTheTab) {
  start();
  auto skins = load({TestSkin("n", "N", "nes"), TestSkin("g", "G", "gamecube"), TestSkin("s", "S", "n64"),
                     TestSkin("w", "W", "classiccontroller")});
  auto skin_of = [&](const std::string& type) {
    for (const auto& s : skins)
      if (s->type == type) return s;
    return std::shared_ptr<Skin>();
  };
  const MenuCombo all = combo({{"WCC", {"Plus"}}, {"N64", {"Start"}}, {"GC", {"Start"}}});
  const MenuCombo no_wii = combo({{"N64", {"Start"}}, {"GC", {"Start"}}});
  const struct Case {
    const char* skin_type;  // nullptr: no skin on show
    MenuCombo combo;
    const char* want;
  } cases[] = {
      {"classiccontroller", all, "WCC"},
      {"n64", all, "N64"},
      {"gamecube", all, "GC"},
      {"nes", all, "GC"},                  // no tab of its own: the first
      {"classiccontroller", no_wii, "GC"},  // its tab is not offered: the first
      {nullptr, all, "GC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin_type ? c.skin_type : "no skin");
    if (c.skin_type) {
      auto s = skin_of(c.skin_type);
      ASSERT_TRUE(s);
      rt->_apply_skin(s, &s->backgrounds[0]);
    } else {
      rt->_clear_skin_selection();
    }
    set_combo(c.combo);
    open();
    ASSERT_EQ(modal_type(), "menu_combo");
    EXPECT_EQ(state().get("active_ctrl_type"), c.want);
    // The tab drawn active is that one.
    const Json label = state().get("tab_labels")[c.want];
    for (const auto& tab : widgets<TabWidget>()) EXPECT_EQ(tab->is_active, tab->text == label) << tab->text;
  }
}

TEST_F(MenuComboDialog, ToggleAndSaveRules) {
  start();
  set_combo(combo({{"N64", {"Start", "D-up"}}, {"GC", {"Start"}}}));
  probe(*rt)._last_ctrl_type = "";
  open();
  _handle_modal_widget_action(ctx(), state(), WidgetAction{"menu_combo_tab_switch", "N64"});
  draw();
  EXPECT_TRUE(picture("Start")->is_selected);
  EXPECT_FALSE(picture("A")->is_selected);

  toggle("D-down");  // replaces its opposite, goes to the end
  EXPECT_EQ(draft("N64"), Json::array({"Start", "D-down"}));
  toggle("C-up");
  toggle("C-down");  // C buttons do not exclude each other
  EXPECT_EQ(draft("N64"), Json::array({"Start", "D-down", "C-up", "C-down"}));
  toggle("Start");
  toggle("D-down");
  toggle("C-up");
  EXPECT_EQ(draft("N64"), Json::array({"C-down"}));
  toggle("C-down");  // the last one stays
  EXPECT_EQ(draft("N64"), Json::array({"C-down"}));
  // A name the editor does not offer stays and counts for the keep-one rule.
  state()["draft"]["N64"] = Json::array({"Home", "A"});
  draw();
  toggle("A");
  EXPECT_EQ(draft("N64"), Json::array({"Home"}));

  // A corner of a round picture is no hit; the same corner of a box is.
  auto a = picture("A");
  click_design(a->rect.x + 1, a->rect.y + 1);
  EXPECT_EQ(draft("N64"), Json::array({"Home"}));
  auto z = picture("Z");
  click_design(z->rect.x + 1, z->rect.y + 1);
  EXPECT_EQ(draft("N64"), Json::array({"Home", "Z"}));

  // Saving sends a copy and keeps the dialog open.
  events();
  click_centre(button("Save To Device")->rect);
  auto evs = events();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].kind, "menu_combo_save");
  EXPECT_EQ(evs[0].args, Json::array({Json{{"GC", {"Start"}}, {"N64", {"Home", "Z"}}}}));
  EXPECT_EQ(modal_type(), "menu_combo");
  toggle("L");
  EXPECT_EQ(evs[0].args[0]["N64"], Json::array({"Home", "Z"}));  // the sent copy is its own

  // An empty list (as an adapter may report) stops the save with a toast.
  state()["draft"]["GC"] = Json::array();
  click_centre(button("Save To Device")->rect);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(probe(*rt)._status_msg, "GC must have at least one button selected.");
  EXPECT_EQ(probe(*rt)._status_color, (Rgb{220, 80, 80}));

  click_centre(button("Cancel")->rect);
  EXPECT_EQ(modal_type(), "");
}

TEST_F(MenuComboDialog, UnpluggingTheAdapterClosesTheEditor) {
  start();
  set_combo(combo({{"GC", {"Start"}}}));
  open();
  ASSERT_EQ(modal_type(), "menu_combo");
  shared.with_lock([](SharedState& s) { s.connected = false; });
  draw();
  EXPECT_EQ(modal_type(), "");
}

// The whole chain: editor, logic thread, serial thread, pseudo-terminal, adapter.
class MenuComboOverPty : public MenuComboDialog {
 protected:
  void TearDown() override {
    if (logic) {
      logic->stop();
      logic->join(10.0);
    }
    if (serial) {
      serial->stop();
      serial->join(2.0);
    }
    device.stop_stream();
    MenuComboDialog::TearDown();
  }
  void connect() {
    serial = std::make_unique<SerialThread>(shared, rx, tx_q);
    logic = std::make_unique<LogicThread>(shared, *serial, rx, ui_q, *settings, render_link, ui_main_q);
    const Bytes gc{'c', 'G', 'C', ':', 0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0};
    device.start_stream(50.0, gc, Bytes{0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0});
    serial->start();
    serial->set_port(sim.port_path());
    shared.with_lock([this](SharedState& s) { s.port_name = sim.port_path(); });
    logic->start();
    ASSERT_TRUE(wait_until([&] {
      return shared.with_lock([](SharedState& s) { return s.device_supports_cmds && s.menu_combo != nullptr; });
    }));
  }
  template <typename Pred>
  bool wait_until(Pred pred, double timeout_s = 20.0) {
    return poll_until(pred, timeout_s, std::chrono::milliseconds(5));
  }
  // Frames until the editor has closed (the result arrived).
  bool frames_until_closed() {
    return wait_until([&] {
      frame();
      return modal_type().empty();
    });
  }

  sim::SimAdapter sim;
  sim::SimDevice device{sim};
  PacketBuffer rx{16};
  Queue<Bytes> tx_q;
  Queue<UiMainOp> ui_main_q;
  struct NoRender final : RenderLink {} render_link;
  std::unique_ptr<SerialThread> serial;
  std::unique_ptr<LogicThread> logic;
};

TEST_F(MenuComboOverPty, SavedCombinationArrivesAsTheExactCommand) {
  start();
  connect();
  open();
  ASSERT_EQ(modal_type(), "menu_combo");
  EXPECT_EQ(state().get("tab_types"), Json::array({"GC", "N64", "WCC"}));  // as the adapter reported
  toggle("A");
  toggle("D-left");
  _handle_modal_widget_action(ctx(), state(), WidgetAction{"menu_combo_tab_switch", "WCC"});
  draw();
  toggle("Home");
  device.clear_commands();
  click_centre(button("Save To Device")->rect);
  ASSERT_TRUE(device.wait_for("SetMenuCombo"));
  std::vector<sim::ReceivedCommand> sets;
  for (const auto& c : device.commands())
    if (c.word == "SetMenuCombo") sets.push_back(c);
  ASSERT_EQ(sets.size(), 1u);
  const std::string want = "GC:StartZAD-left,N64:StartZ,WCC:PlusMinusHome";
  EXPECT_EQ(std::string(sets[0].params.begin(), sets[0].params.end()), want);
  EXPECT_EQ(device.stored_menu_combo(), want);

  ASSERT_TRUE(frames_until_closed());
  EXPECT_EQ(probe(*rt)._status_msg, "Menu combo updated.");
  EXPECT_EQ(probe(*rt)._status_color, (Rgb{80, 200, 120}));
  // The next opening starts from the saved combination.
  open();
  EXPECT_EQ(draft("GC"), Json::array({"Start", "Z", "A", "D-left"}));
}

TEST_F(MenuComboOverPty, RefusedSaveShowsTheFailure) {
  start();
  connect();
  device.refuse("SetMenuCombo");
  open();
  toggle("A");
  click_centre(button("Save To Device")->rect);
  EXPECT_EQ(modal_type(), "menu_combo");  // open while the adapter is asked
  ASSERT_TRUE(frames_until_closed());
  EXPECT_EQ(probe(*rt)._status_msg, "Failed to update menu combo.");
  EXPECT_EQ(probe(*rt)._status_color, (Rgb{220, 80, 80}));
  EXPECT_EQ(device.count("SetMenuCombo"), 3);
  // The adapter took nothing; the editor opens again on the reported combination.
  EXPECT_EQ(device.stored_menu_combo(), "");
  open();
  EXPECT_EQ(draft("GC"), Json::array({"Start", "Z"}));
}

}  // namespace
}  // namespace tavrel::test
