// The status line, the one-dialog rule and the dialog results that edit skin colours.

#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

using Dialogs = LogicFixture;

TEST_F(Dialogs, StatusDefaultsAndExpiry) {
  // The defaults are white text shown for 4 s from now.
  logic->_set_status("hello");
  auto st = status();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->color, (Rgb{255, 255, 255}));
  EXPECT_EQ(st->expiry_ns, clock.now_ns() + 4'000'000'000);
  logic->_set_status("second", {1, 2, 3}, 2.0);
  st = status();
  EXPECT_EQ(st->text, "second");  // the last one written wins
  EXPECT_EQ(st->expiry_ns, clock.now_ns() + 2'000'000'000);
  // 0.0000000019 s is 1.9 ns, which is cut to 1 ns rather than rounded up to 2.
  logic->_set_status("odd", {1, 2, 3}, 0.0000000019);
  EXPECT_EQ(status()->expiry_ns, clock.now_ns() + 1);  // truncated to whole nanoseconds
}

TEST_F(Dialogs, OneDialogAtATime) {
  // The firmware picker opened here sets the one-dialog rule for the rest of the test.
  logic->_dispatch_streaming(UiEvent{"fw_dialog", Json::array()});
  ASSERT_EQ(ui_main_q.try_get()->op, "pick_fw");
  // Every further request is refused while the picker is open, except the About box.
  for (const char* kind : {"skin_dirs_add", "fw_dialog"}) {
    SCOPED_TRACE(kind);
    // The status is cleared first so that each refusal's own notice is checked; the comma gives
    // the lambda an int result.
    locked([](SharedState& s) { return s.status.reset(), 0; });
    logic->_dispatch_streaming(UiEvent{kind, Json::array()});
    EXPECT_TRUE(ui_main_q.empty());
    const auto st = status();
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->text, "A dialog is already open.");
    EXPECT_EQ(st->color, (Rgb{220, 200, 120}));
    EXPECT_EQ(st->expiry_ns, clock.now_ns() + 2'000'000'000);
  }
  // A pak request is dropped too; only the main-thread queue is checked for it.
  logic->_dispatch_streaming(UiEvent{"pak_dialog", Json::array({"ReadVirtualPak", "read"})});
  EXPECT_TRUE(ui_main_q.empty());
  locked([](SharedState& s) { return s.status.reset(), 0; });
  // The status was cleared just before, so a colour request dropped here must leave it empty and
  // leave the chooser mark false.
  logic->_dispatch_streaming(UiEvent{"pick_skin_bg_color", Json::array({"k", {1, 2, 3}, nullptr})});
  EXPECT_TRUE(ui_main_q.empty());
  EXPECT_FALSE(status().has_value());  // dropped without a message
  EXPECT_FALSE(locked([](SharedState& s) { return s.skin_bg_color_dialog_open; }));
  // The About box does not clear the rule: _dialog_open is still set after it.
  logic->_dispatch_streaming(UiEvent{"about", Json::array()});
  EXPECT_EQ(ui_main_q.try_get()->op, "show_about");
  EXPECT_TRUE(logic->_dialog_open);

  // A cancelled picker clears the rule: the next request goes through at once.
  logic->_dispatch_streaming(UiEvent{"fw_dialog_result", Json::array({""})});
  // An empty path counts as a cancel, so the rule is released; no baud change reached the link, so
  // nothing was flashed.
  EXPECT_FALSE(logic->_dialog_open);
  EXPECT_TRUE(link.bauds().empty());  // nothing flashed
  logic->_dispatch_streaming(UiEvent{"skin_dirs_add", Json::array()});
  EXPECT_EQ(ui_main_q.try_get()->op, "edit_skin_dir");
}

TEST_F(Dialogs, AnswerArrivingAfterTheAdapterWentAwayStillClearsTheRule) {
  // While streaming, the pak picker opens and sets the rule.
  logic->_dispatch_streaming(UiEvent{"pak_dialog", Json::array({"WriteVirtualPak", "write"})});
  ASSERT_EQ(ui_main_q.try_get()->op, "pick_pak");
  put("pak_dialog_result", Json::array({"WriteVirtualPak", "write", "/tmp/x.mpk"}));
  logic->_drain_ui_events_preconnect();  // the adapter is gone: answered while waiting
  EXPECT_FALSE(logic->_dialog_open);
  // No transfer started, and the user is told so.
  ASSERT_TRUE(status().has_value());
  // The picked file is refused with a red notice, and no command reaches the link.
  EXPECT_EQ(status()->text, "Controller Pak transfer not started: the adapter is no longer connected.");
  EXPECT_EQ(status()->color, (Rgb{220, 80, 80}));
  EXPECT_TRUE(link.sent().empty());
  // A cancelled dialog says nothing.
  locked([](SharedState& s) { return s.status.reset(), 0; });
  // Marks a dialog open again, as the pak picker would.
  logic->_dialog_open = true;
  put("pak_dialog_result", Json::array({"WriteVirtualPak", "write", ""}));
  logic->_drain_ui_events_preconnect();
  EXPECT_FALSE(logic->_dialog_open);
  EXPECT_FALSE(status().has_value());
  // The rule is clear, so a firmware picker request goes straight through.
  put("fw_dialog");
  logic->_drain_ui_events_preconnect();
  EXPECT_EQ(ui_main_q.try_get()->op, "pick_fw");
}

TEST_F(Dialogs, SkinFolderFormStartsFromTheEntryOrEmpty) {
  // There are three folders, so index 2 is the last entry.
  settings->set("skins_dirs", SettingsValue::array({"a", "b", "c"}));
  const struct {
    UiEvent ev;
    Json payload;
  } cases[] = {
      {{"skin_dirs_edit", Json::array({2})}, Json{{"mode", "edit"}, {"idx", 2}, {"initial", "c"}}},
      {{"skin_dirs_edit", Json::array({7})}, Json{{"mode", "edit"}, {"idx", 7}, {"initial", ""}}},
      {{"skin_dirs_edit", Json::array()}, Json{{"mode", "edit"}, {"idx", -1}, {"initial", ""}}},
      {{"skin_dirs_add", Json::array()}, Json{{"mode", "add"}, {"idx", -1}, {"initial", ""}}},
  };
  // Index 2 fills in its entry, while index 7 is past the end and starts empty. A missing index
  // becomes -1, and an add always uses -1 with an empty start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    logic->_dispatch_streaming(c.ev);
    const auto op = ui_main_q.try_get();
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(op->payload, c.payload);
    // Each request opens a dialog, so the rule is released by hand before the next case.
    logic->_dialog_open = false;
  }
}

// The result's arguments are the key, the chosen colour (null when cancelled) and the default
// colour. stored_before and stored_after are the skin_bg_colors setting around the result, and
// status is the expected message, if any.
struct ColourCase {
  const char* name;
  Json args;  // of skin_bg_color_result
  Json stored_before;
  Json stored_after;
  std::optional<std::string> status;
};

// A default counts only as three numbers. A null default, a two-number default or one holding a
// non-number leaves the chosen colour stored as an update. A chosen colour equal to the default
// removes the key. A null chosen colour, with or without a default, or an empty key changes
// nothing and shows nothing.
const ColourCase kColours[] = {
    {"chosen differs from the default", Json::array({"s:bg", {10, 20, 30}, {0, 0, 0}}), Json::object(),
     Json{{"s:bg", {10, 20, 30}}}, "Skin background color updated."},
    {"chosen equals the default", Json::array({"s:bg", {0, 0, 0}, {0, 0, 0}}), Json{{"s:bg", {5, 5, 5}}},
     Json::object(), "Skin background color reset to default."},
    {"default chosen with no stored colour", Json::array({"s:bg", {0, 0, 0}, {0, 0, 0}}), Json::object(),
     Json::object(), "Skin background color reset to default."},
    {"no default", Json::array({"s:bg", {1, 2, 3}, nullptr}), Json::object(), Json{{"s:bg", {1, 2, 3}}},
     "Skin background color updated."},
    {"default of the wrong shape", Json::array({"s:bg", {1, 2, 3}, {1, 2}}), Json::object(), Json{{"s:bg", {1, 2, 3}}},
     "Skin background color updated."},
    {"default not convertible", Json::array({"s:bg", {1, 2, 3}, {1, "x", 3}}), Json::object(),
     Json{{"s:bg", {1, 2, 3}}}, "Skin background color updated."},
    {"cancelled", Json::array({"s:bg", nullptr, {0, 0, 0}}), Json{{"s:bg", {5, 5, 5}}}, Json{{"s:bg", {5, 5, 5}}},
     std::nullopt},
    {"chooser failed", Json::array({"s:bg", nullptr}), Json::object(), Json::object(), std::nullopt},
    {"empty key", Json::array({"", {1, 2, 3}, nullptr}), Json::object(), Json::object(), std::nullopt},
};

TEST_F(Dialogs, ColourResults) {
  for (const auto& c : kColours) {
    SCOPED_TRACE(c.name);
    settings->set("skin_bg_colors", SettingsValue(c.stored_before));
    locked([](SharedState& s) { return s.status.reset(), 0; });
    // The picker is opened first so that every result answers an open chooser; the colours in this
    // request do not affect the outcome.
    logic->_dispatch_streaming(UiEvent{"pick_skin_bg_color", Json::array({"s:bg", {0, 0, 0}, {0, 0, 0}})});
    EXPECT_TRUE(logic->_dialog_open);
    EXPECT_TRUE(locked([](SharedState& s) { return s.skin_bg_color_dialog_open; }));
    ASSERT_EQ(ui_main_q.try_get()->op, "pick_skin_bg_color");

    logic->_dispatch_streaming(UiEvent{"skin_bg_color_result", c.args});
    EXPECT_EQ(Json(settings->get("skin_bg_colors")), c.stored_after);
    const auto st = status();
    EXPECT_EQ(st.has_value(), c.status.has_value());
    if (st && c.status) {
      EXPECT_EQ(st->text, *c.status);
      // Every message here is green.
      EXPECT_EQ(st->color, (Rgb{80, 200, 120}));
    }
    // Each result, even an ignored one, closes both the rule and the chooser mark.
    EXPECT_FALSE(logic->_dialog_open);
    EXPECT_FALSE(locked([](SharedState& s) { return s.skin_bg_color_dialog_open; }));
  }
}

TEST_F(Dialogs, ColourRequestWithoutValuesUsesDefaults) {
  logic->_dispatch_streaming(UiEvent{"pick_skin_bg_color", Json::array()});
  // With no arguments the request carries an empty key, a black initial colour and no default.
  EXPECT_EQ(ui_main_q.try_get()->payload, (Json{{"combo_key", ""}, {"init_rgb", {0, 0, 0}}, {"default_rgb", nullptr}}));
}

TEST_F(Dialogs, ResetColourOfAKeyWithoutAColourDoesNothing) {
  // Only another key has a stored colour.
  settings->set("skin_bg_colors", SettingsValue{{"other:bg", {1, 1, 1}}});
  logic->_dialog_open = true;  // an open dialog does not block it
  logic->_dispatch_streaming(UiEvent{"reset_skin_bg_color", Json::array({"s:bg"})});
  // Removing a key that has no colour changes nothing and shows no message.
  EXPECT_EQ(Json(settings->get("skin_bg_colors")), (Json{{"other:bg", {1, 1, 1}}}));
  EXPECT_FALSE(status().has_value());
  logic->_dispatch_streaming(UiEvent{"reset_skin_bg_color", Json::array({"other:bg"})});
  // Removing the only stored colour leaves an empty object.
  EXPECT_EQ(Json(settings->get("skin_bg_colors")), Json::object());
}

TEST_F(Dialogs, DroppedColourRequestReleasesThePickerUnlessTheChooserIsOpen) {
  // The picker marks the chooser as asked for when it sends the request.
  auto picker_asks = [this] {
    // The mark is set before the dispatch, as the picker does.
    locked([](SharedState& s) { return s.skin_bg_color_dialog_open = true; });
    logic->_dispatch_streaming(UiEvent{"pick_skin_bg_color", Json::array({"k", {1, 2, 3}, nullptr})});
  };
  auto picker_mark = [this] { return locked([](SharedState& s) { return s.skin_bg_color_dialog_open; }); };

  // Another native dialog is open: no chooser will answer, so the mark is released.
  logic->_dispatch_streaming(UiEvent{"skin_dirs_add", Json::array()});
  // The skin-folder dialog now holds the rule.
  ASSERT_EQ(ui_main_q.try_get()->op, "edit_skin_dir");
  locked([](SharedState& s) { return s.status.reset(), 0; });
  // Dropped behind another dialog, the colour request opens no chooser and shows no message. Its
  // mark is cleared, yet the other dialog's rule stays.
  picker_asks();
  EXPECT_TRUE(ui_main_q.empty());
  EXPECT_FALSE(status().has_value());
  EXPECT_FALSE(picker_mark());
  EXPECT_TRUE(logic->_dialog_open);
  // Cancelling the folder dialog releases the rule.
  logic->_dispatch_streaming(UiEvent{"skin_dir_dialog_result", Json::array({"add", -1, ""})});

  // The chooser itself is open: a second request keeps the mark until its answer.
  picker_asks();
  ASSERT_EQ(ui_main_q.try_get()->op, "pick_skin_bg_color");
  // A second request while the chooser is open is dropped, but the mark is kept.
  picker_asks();
  EXPECT_TRUE(ui_main_q.empty());
  EXPECT_TRUE(picker_mark());
  // The chooser's cancel clears both the mark and the rule.
  logic->_dispatch_streaming(UiEvent{"skin_bg_color_result", Json::array({"k", nullptr, nullptr})});
  EXPECT_FALSE(picker_mark());
  EXPECT_FALSE(logic->_dialog_open);

  // After the chooser answered, a drop behind another dialog releases the mark again.
  logic->_dispatch_streaming(UiEvent{"fw_dialog", Json::array()});
  ASSERT_EQ(ui_main_q.try_get()->op, "pick_fw");
  picker_asks();
  EXPECT_FALSE(picker_mark());
}

TEST_F(Dialogs, FirmwareRequestsAreRefusedWhileAnotherOperationRuns) {
  const std::string refused = "Another device operation is running.";
  const struct {
    UiEvent ev;
    bool dialog_open_before;
  } cases[] = {
      {{"fw_dialog_result", Json::array({"/tmp/fw.bin"})}, true},
      {{"fw_update_download", Json::array({Json{{"url", "https://example.invalid/fw.bin"}}})}, false},
      {{"fw_update_flash", Json::array({Json{{"path", "/tmp/fw.bin"}}})}, false},
      {{"pak_dialog", Json::array({"ReadVirtualPak", "read"})}, false},
      {{"pak_dialog_result", Json::array({"ReadVirtualPak", "read", "/tmp/p.mpk"})}, true},
  };
  // Set by hand, as if another device operation were running.
  logic->_maintenance_busy = true;
  // Each event is refused with an amber notice and returns nullopt, so the loop would carry on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ev.kind);
    // Results arrive with the rule set and requests without it; either way the rule ends cleared.
    logic->_dialog_open = c.dialog_open_before;
    locked([](SharedState& s) { return s.status.reset(), 0; });
    EXPECT_EQ(logic->_dispatch_streaming(c.ev), std::nullopt);
    const auto st = status();
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->text, refused);
    EXPECT_EQ(st->color, (Rgb{220, 200, 120}));
    EXPECT_FALSE(logic->_dialog_open);
    EXPECT_TRUE(ui_main_q.empty());
    EXPECT_TRUE(link.bauds().empty());  // nothing flashed, the device not forgotten
  }
  // Gives real time for a download worker, had one started, to post to ui_q.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(ui_q.empty());  // no download worker was started
  // Refusals leave the other operation's busy flag untouched.
  EXPECT_TRUE(logic->_maintenance_busy.load());
}

TEST_F(Dialogs, OperationsMarkThemselvesBusyOnlyWhileTheyRun) {
  // A firmware update runs on this thread: busy during it, free after it.
  logic->_dialog_open = true;
  // The flash runs inside the dispatch and returns reconnect with busy already cleared. The link
  // was reset to 115200 along the way.
  EXPECT_EQ(logic->_dispatch_streaming(UiEvent{"fw_dialog_result", Json::array({"/tmp/fw.bin"})}), "reconnect");
  EXPECT_FALSE(logic->_maintenance_busy.load());
  EXPECT_EQ(link.bauds(), std::vector<int>{115200});

  // A Controller Pak transfer runs on a worker: free again once it has ended.
  logic->_dialog_open = true;
  // The pak read runs on a worker, so the test waits for its status and for busy to clear.
  logic->_dispatch_streaming(UiEvent{"pak_dialog_result", Json::array({"ReadVirtualPak", "read", "/tmp/p.mpk"})});
  ASSERT_TRUE(eventually([&] { return status().has_value() && !logic->_maintenance_busy.load(); }));
  EXPECT_EQ(status()->text, "MemPak read failed.");  // the scripted adapter has no pak
  // With both operations ended, the picker opens again.
  logic->_dispatch_streaming(UiEvent{"fw_dialog", Json::array()});
  EXPECT_EQ(ui_main_q.try_get()->op, "pick_fw");
}

TEST_F(Dialogs, DeviceOperationsOneAtATime) {
  logic->_maintenance_busy = true;
  // Busy refuses even opening the firmware picker.
  logic->_dispatch_streaming(UiEvent{"fw_dialog", Json::array()});
  EXPECT_TRUE(ui_main_q.empty());
  EXPECT_EQ(status()->text, "Another device operation is running.");
  EXPECT_FALSE(logic->_dialog_open);
  // A file picked before the other operation began is not acted on either.
  logic->_dialog_open = true;
  // A file picked earlier is dropped with nullopt, the rule is cleared and the rate is never
  // changed.
  EXPECT_EQ(logic->_dispatch_streaming(UiEvent{"fw_dialog_result", Json::array({"/tmp/fw.bin"})}), std::nullopt);
  EXPECT_FALSE(logic->_dialog_open);
  EXPECT_TRUE(link.bauds().empty());
}

}  // namespace
}  // namespace tavrel::testing
