// The dialog action dispatcher as a table: every action with its condition, its effect on
// the dialog state and the settings, and the events that reach ui_event_queue. Links and
// folders go to a fake xdg-open on PATH that records its argument vector.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "build_config.h"
#include "modal_ui_support.h"
#include "platform/open_external.h"

namespace tavrel::test {
namespace {

// One row of the dispatcher table. A dialog of `type` is opened with `state` after `settings` are
// written, `action` is dispatched, and the row then names the handled flag, whether that same
// dialog is still open, the exact events in order, and the state and settings keys to check. Keys
// not listed in state_after or settings_after are not checked.
struct ActionCase {
  const char* what;
  std::string type;
  Json state;       // the dialog's state before
  Json settings;    // settings written before
  std::optional<WidgetAction> action;
  bool handled;
  Json state_after;     // keys the state must hold after (null: absent); checked when the dialog stays
  bool stays_open;
  // Compared by kind and args, in order, and the count must match exactly, so an action that
  // queues nothing needs an empty list here.
  std::vector<UiEvent> events;
  Json settings_after;  // settings that must hold after
};

// The payload defaults to null, which is what a row without a payload sends. open_url, for one,
// then falls back to the product's page.
WidgetAction act(const std::string& name, Json payload = nullptr) { return WidgetAction{name, std::move(payload)}; }
// Args default to an empty array, so an expected event without arguments compares equal to one
// queued with `[]`.
UiEvent ev(const std::string& kind, Json args = Json::array()) { return UiEvent{kind, std::move(args)}; }

// Replaces the dialog hooks with recorders, so each row can see which skin tab, download, folder
// or link was asked for without opening anything.
class ModalActions : public ModalFixture {
 protected:
  void SetUp() override {
    ModalFixture::SetUp();
    start();
    // The hook writes ctrl_type itself, and that is the key the "skin tab other" row reads back as
    // "snes".
    ctx().modal_hooks.set_skin_modal_type = [this](ModalState& m, const std::string& t) {
      skin_calls.push_back(t);
      m["ctrl_type"] = t;
    };
    // Stands in for a download worker: it keeps the cancel event and a shared owner of the state.
    // Later checks use these to see that a retry gets a fresh event and that the state outlives
    // the dialog while this owner holds it.
    ctx().modal_hooks.start_skins_download = [this](ModalState& m) {
      ++downloads;
      last_cancel = m.cancel_event;
      worker_state = m.shared_from_this();
    };
    ctx().modal_hooks.reveal_dir_in_files = [this](const std::string& d) { revealed.push_back(d); };
    // Reports success, so these rows exercise only the dispatcher's choice of URL, not an opener
    // failing.
    ctx().modal_hooks.open_url = [this](const std::string& u) {
      urls.push_back(u);
      return true;
    };
  }

  // Arguments in call order; downloads counts start_skins_download calls.
  std::vector<std::string> skin_calls, revealed, urls;
  int downloads = 0;
  std::shared_ptr<Event> last_cancel;
  std::shared_ptr<ModalState> worker_state;
};

TEST_F(ModalActions, EveryRowTakesEffect) {
  // The draft for the menu_combo rows: GC has one button, N64 has two. Toggling GC's only button
  // leaves it in place. Toggling D-left on N64 adds it and drops D-right, giving N64 {"A",
  // "D-left"}.
  const Json combo = {{"GC", {"Start"}}, {"N64", {"D-right", "A"}}};
  // Worked steps from the setting rows: inc of 8 by 2 within 0..30 gives 10, and 29 clamps to 30.
  // At 30 nothing is queued. dec from INT64_MAX by 1 gives INT64_MAX - 1, not 127, because only
  // the lower bound is applied on the way down.
  const std::vector<ActionCase> cases = {
      {"no action", "about", {}, {}, std::nullopt, false, {}, true, {}, {}},
      {"close about", "about", {}, {}, act("close_modal"), true, {}, false, {}, {}},
      {"close port error", "port_error", {}, {}, act("close_modal"), true, {}, false, {}, {}},
      {"about has no other rows", "about", {}, {}, act("help_next"), false, {}, true, {}, {}},
      {"unknown name", "setting", {}, {}, act("nonsense"), false, {}, true, {}, {}},

      {"help_prev on page 0", "startup_help", {{"idx", 0}, {"pages", {1, 2, 3}}}, {}, act("help_prev"), false, {{"idx", 0}}, true, {}, {}},
      {"help_prev", "startup_help", {{"idx", 2}, {"pages", {1, 2, 3}}}, {}, act("help_prev"), true, {{"idx", 1}}, true, {}, {}},
      {"help_next", "startup_help", {{"pages", {1, 2, 3}}}, {}, act("help_next"), true, {{"idx", 1}}, true, {}, {}},
      {"help_next on last page", "startup_help", {{"idx", 2}, {"pages", {1, 2, 3}}}, {}, act("help_next"), false, {{"idx", 2}}, true, {}, {}},
      {"help_next without pages", "startup_help", {{"idx", 0}}, {}, act("help_next"), false, {}, true, {}, {}},
      {"help_close", "startup_help", {{"prev_mb_open_idx", 2}}, {{"show_startup_help", true}}, act("help_close"), true, {}, false, {}, {{"show_startup_help", false}}},

      {"update toggle", "update_available", {{"disable_checked", false}}, {}, act("update_toggle_disable"), true, {{"disable_checked", true}}, true, {}, {}},
      {"update ok ticked", "update_available", {{"disable_checked", true}}, {}, act("update_ok"), true, {}, false, {}, {{"disable_update_check", true}}},
      {"update ok unticked", "update_available", {}, {}, act("update_ok"), true, {}, false, {}, {{"disable_update_check", false}}},
      {"update skip", "update_available", {{"version", "V2.1.0"}}, {}, act("update_skip"), true, {}, false, {}, {{"skip_app_update_version", "V2.1.0"}, {"disable_update_check", false}}},
      {"update skip without version", "update_available", {{"version", ""}, {"disable_checked", true}}, {{"skip_app_update_version", "V1"}}, act("update_skip"), true, {}, false, {}, {{"skip_app_update_version", "V1"}, {"disable_update_check", true}}},

      {"fw toggle", "fw_update_available", {{"disable_checked", true}}, {}, act("fw_update_toggle_disable"), true, {{"disable_checked", false}}, true, {}, {}},
      {"fw from file ignores the box", "fw_update_available", {{"disable_checked", true}}, {}, act("fw_update_from_file"), true, {}, false, {ev("fw_dialog")}, {{"disable_fw_update_check", false}}},
      {"fw yes", "fw_update_available", {{"disable_checked", true}, {"url", "https://h.invalid/fw.bin"}, {"device", "Tavrel GC"}}, {}, act("fw_update_yes"), true, {}, false,
       {ev("fw_update_download", Json::array({{{"url", "https://h.invalid/fw.bin"}, {"device", "Tavrel GC"}}}))}, {{"disable_fw_update_check", true}}},
      {"fw no", "fw_update_available", {}, {}, act("fw_update_no"), true, {}, false, {}, {{"disable_fw_update_check", false}}},
      {"fw skip", "fw_update_available", {{"device", "Dev A"}, {"version", "V1.2.0"}}, {{"skip_fw_update_versions", {{"Dev A", "V1.0.0"}, {"Dev B", "V9"}}}}, act("fw_update_skip"), true, {}, false, {},
       {{"skip_fw_update_versions", {{"Dev A", "V1.2.0"}, {"Dev B", "V9"}}}}},
      {"fw skip without version", "fw_update_available", {{"device", "Dev A"}}, {}, act("fw_update_skip"), true, {}, false, {}, {{"skip_fw_update_versions", Json::object()}}},

      {"first run cancel while idle", "first_run_skins", {{"download_state", nullptr}}, {}, act("first_run_cancel"), false, {}, true, {}, {}},
      {"first run cancel", "first_run_skins", {{"download_state", "extracting"}}, {}, act("first_run_cancel"), true, {{"download_state", nullptr}}, true, {}, {}},
      {"first run retry not failed", "first_run_skins", {{"download_state", "downloading"}}, {}, act("first_run_retry"), false, {}, true, {}, {}},
      {"first run browse", "first_run_skins", {}, {}, act("first_run_browse"), true, {}, true, {ev("skin_dirs_add")}, {}},
      {"first run skip", "first_run_skins", {}, {}, act("first_run_skip"), true, {}, false, {}, {}},

      {"dirs add", "skin_dirs", {}, {}, act("skin_dirs_add"), true, {}, true, {ev("skin_dirs_add")}, {}},
      {"dirs edit selected", "skin_dirs", {{"sel_idx", 1}}, {{"skins_dirs", {"a", "b"}}}, act("skin_dirs_edit"), true, {}, true, {ev("skin_dirs_edit", {1})}, {}},
      {"dirs edit none selected", "skin_dirs", {{"sel_idx", -1}}, {{"skins_dirs", {"a", "b"}}}, act("skin_dirs_edit"), true, {}, true, {}, {}},
      {"dirs remove row", "skin_dirs", {{"sel_idx", 1}}, {{"skins_dirs", {"a", "b"}}}, act("skin_dirs_remove", 0), true, {}, true, {ev("skin_dirs_remove", {0})}, {}},
      {"dirs remove past the end", "skin_dirs", {}, {{"skins_dirs", {"a", "b"}}}, act("skin_dirs_remove", 2), true, {}, true, {}, {}},

      {"check cancel idle", "fw_check", {{"state", "idle"}}, {}, act("fw_check_cancel"), false, {}, true, {}, {}},
      {"check cancel", "fw_check", {{"state", "checking"}}, {}, act("fw_check_cancel"), true, {}, false, {}, {}},
      {"check ok early", "fw_check", {{"state", "checking"}}, {}, act("fw_check_ok"), false, {}, true, {}, {}},
      {"check ok", "fw_check", {{"state", "up_to_date"}}, {}, act("fw_check_ok"), true, {}, false, {}, {}},
      {"check file", "fw_check", {}, {}, act("fw_check_file"), true, {}, false, {ev("fw_dialog")}, {}},
      {"check file while checking", "fw_check", {{"state", "checking"}}, {}, act("fw_check_file"), false, {}, true, {}, {}},
      {"check start", "fw_check", {{"state", "idle"}}, {}, act("fw_check_start"), true, {{"state", "checking"}}, true, {ev("fw_manual_check")}, {}},
      {"check start twice", "fw_check", {{"state", "checking"}}, {}, act("fw_check_start"), false, {{"state", "checking"}}, true, {}, {}},

      {"toggle on true", "setting", {}, {{"show_counters", true}}, act("setting_toggle", "show_counters"), true, {}, true,
       {ev("settings_changed", {"show_counters", 0})}, {{"show_counters", 0}}},
      {"toggle on 0", "setting", {}, {{"n64_dz_en", 0}}, act("setting_toggle", "n64_dz_en"), true, {}, true,
       {ev("settings_changed", {"n64_dz_en", 1})}, {{"n64_dz_en", 1}}},
      {"toggle_inv on 0", "setting", {}, {{"force_low_baud", 0}}, act("setting_toggle_inv", "force_low_baud"), true, {}, true,
       {ev("settings_changed", {"force_low_baud", true})}, {{"force_low_baud", true}}},
      {"inc", "setting", {}, {{"n64_dz", 8}}, act("setting_inc", {"n64_dz", 2, 0, 30}), true, {}, true,
       {ev("settings_changed", {"n64_dz", 10})}, {{"n64_dz", 10}}},
      {"inc clamps", "setting", {}, {{"n64_dz", 29}}, act("setting_inc", {"n64_dz", 2, 0, 30}), true, {}, true,
       {ev("settings_changed", {"n64_dz", 30})}, {{"n64_dz", 30}}},
      {"inc at max", "setting", {}, {{"n64_dz", 30}}, act("setting_inc", {"n64_dz", 2, 0, 30}), true, {}, true, {}, {{"n64_dz", 30}}},
      {"dec", "setting", {}, {{"gc_dz", 1}}, act("setting_dec", {"gc_dz", 2, 0, 30}), true, {}, true,
       {ev("settings_changed", {"gc_dz", 0})}, {{"gc_dz", 0}}},
      {"dec at min", "setting", {}, {{"gc_dz", 0}}, act("setting_dec", {"gc_dz", 2, 0, 30}), true, {}, true, {}, {{"gc_dz", 0}}},
      // Hand-edited values at the ends of the 64-bit range: the step saturates.
      {"inc from the largest number", "setting", {}, {{"n64_dz", INT64_MAX}}, act("setting_inc", {"n64_dz", 1, 0, 127}), true, {}, true,
       {ev("settings_changed", {"n64_dz", 127})}, {{"n64_dz", 127}}},
      {"dec from the smallest number", "setting", {}, {{"gc_dz", INT64_MIN}}, act("setting_dec", {"gc_dz", 1, 0, 127}), true, {}, true,
       {ev("settings_changed", {"gc_dz", 0})}, {{"gc_dz", 0}}},
      {"dec from the largest number", "setting", {}, {{"gc_c_dz", INT64_MAX}}, act("setting_dec", {"gc_c_dz", 1, 0, 127}), true, {}, true,
       {ev("settings_changed", {"gc_c_dz", INT64_MAX - 1})}, {{"gc_c_dz", INT64_MAX - 1}}},

      {"skin tab same", "skin", {{"ctrl_type", "n64"}}, {}, act("skin_tab_switch", "n64"), true, {{"ctrl_type", "n64"}}, true, {}, {}},
      {"skin tab other", "skin", {{"ctrl_type", "n64"}}, {}, act("skin_tab_switch", "snes"), true, {{"ctrl_type", "snes"}}, true, {}, {}},

      {"combo tab", "menu_combo", {{"active_ctrl_type", "GC"}}, {}, act("menu_combo_tab_switch", "N64"), true, {{"active_ctrl_type", "N64"}}, true, {}, {}},
      {"combo last button stays", "menu_combo", {{"draft", combo}}, {}, act("menu_combo_btn_toggle", {"GC", "Start"}), true, {{"draft", combo}}, true, {}, {}},
      {"combo remove", "menu_combo", {{"draft", combo}}, {}, act("menu_combo_btn_toggle", {"N64", "A"}), true,
       {{"draft", {{"GC", {"Start"}}, {"N64", {"D-right"}}}}}, true, {}, {}},
      {"combo opposite d-pad", "menu_combo", {{"draft", combo}}, {}, act("menu_combo_btn_toggle", {"N64", "D-left"}), true,
       {{"draft", {{"GC", {"Start"}}, {"N64", {"A", "D-left"}}}}}, true, {}, {}},
      {"combo unknown key", "menu_combo", {{"draft", combo}}, {}, act("menu_combo_btn_toggle", {"WCC", "A"}), true, {{"draft", combo}}, true, {}, {}},
      {"combo cancel", "menu_combo", {}, {}, act("menu_combo_cancel"), true, {}, false, {}, {}},
      {"combo save", "menu_combo", {{"draft", combo}}, {}, act("menu_combo_save"), true, {}, true, {ev("menu_combo_save", Json::array({combo}))}, {}},
  };

  // All rows share one runtime, so each row writes its own settings and restores the defaults at
  // the end to keep rows independent.
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [k, v] : c.settings.items()) settings->set(k, SettingsValue(v));
    // The dialog opens after the settings are written, so actions that read settings, such as
    // skin_dirs_edit with sel_idx 1, see this row's list.
    ctx()._open_modal(_make_modal(c.type, c.state, [](ModalState&) {}));
    // Both offers are given a value before every row, so the checks below can tell whether this
    // action cleared them.
    probe(*rt)._pending_update_info = Json::object();
    probe(*rt)._pending_fw_update_info = Json::object();
    // A menu reopened by an earlier row, as help_close does, would otherwise still be open when
    // the next row starts.
    ui().menu_bar().close();
    // Held as a shared owner, so the state can still be read after the action closes the dialog.
    std::shared_ptr<ModalState> m = ctx()._modal->state;

    // A row with no action passes nullopt, and the dispatcher must report it as unhandled.
    EXPECT_EQ(_handle_modal_widget_action(ctx(), *m, c.action), c.handled);

    // Judged by pointer identity, so a different dialog put in its place by the action counts as
    // closed.
    const bool open = ctx()._modal && ctx()._modal->state == m;
    EXPECT_EQ(open, c.stays_open);
    // Reads the held state even when the dialog has closed; a null expected value means the key
    // must be absent.
    for (const auto& [k, v] : c.state_after.items()) EXPECT_EQ(m->get(k), v) << k;
    std::vector<UiEvent> got = events();
    // The count is asserted first so that indexing both vectors below stays in range.
    ASSERT_EQ(got.size(), c.events.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.events[i].kind);
      EXPECT_EQ(got[i].args, c.events[i].args);
    }
    // Compares after converting each stored setting to Json, the same form the rows are written
    // in.
    for (const auto& [k, v] : c.settings_after.items()) EXPECT_EQ(Json((*settings)[k]), v) << k;
    // Answering an offer clears it; nothing else does.
    const bool answered = c.handled && !c.stays_open &&
                          (c.type == "update_available" || c.type == "fw_update_available");
    // Only a handled action that closes an update offer must reset the pending info set above;
    // every other row must leave it holding its value.
    if (c.type == "update_available") {
      EXPECT_EQ(!probe(*rt)._pending_update_info.has_value(), answered);
    }
    if (c.type == "fw_update_available") {
      EXPECT_EQ(!probe(*rt)._pending_fw_update_info.has_value(), answered);
    }
    // Leave the settings as they were for the next row.
    for (const auto& [k, v] : c.settings_after.items()) settings->set(k, settings_defaults()[k]);
    for (const auto& [k, v] : c.settings.items()) settings->set(k, settings_defaults()[k]);
  }
}

TEST_F(ModalActions, GuideAndWizardReachTheirNeighbours) {
  // Dismissing the guide brings back the menu that was open and turns the guide off.
  settings->set("show_startup_help", true);
  // prev_mb_open_idx is the menu index that dismissing the guide brings back, read below as
  // open_menu_idx 3.
  ctx()._open_modal(_make_modal("startup_help", {{"prev_mb_open_idx", 3}}, [](ModalState&) {}));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("help_close")));
  EXPECT_EQ(ui().menu_bar().open_menu_idx(), 3);
  EXPECT_FALSE(settings->get_bool("show_startup_help", true));

  // Skipping the wizard opens the guide when it is on.
  settings->set("show_startup_help", true);
  // With show_startup_help on, skipping the wizard puts the guide in its place rather than leaving
  // no dialog.
  ctx()._open_modal(_make_modal("first_run_skins", Json::object(), [](ModalState&) {}));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("first_run_skip")));
  ASSERT_TRUE(ctx()._modal);
  EXPECT_EQ(rt->_modal_type(), "startup_help");

  // Download, cancel and retry share the cancel signal with the worker, which keeps the
  // state alive after the dialog has gone.
  ctx()._open_modal(_make_modal("first_run_skins", {{"download_state", nullptr}}, [](ModalState&) {}));
  // Held so the same state can be driven through download, cancel and retry after the hooks have
  // seen it.
  std::shared_ptr<ModalState> m = ctx()._modal->state;
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *m, act("first_run_download")));
  EXPECT_EQ(downloads, 1);
  ASSERT_TRUE(last_cancel);
  // Kept to compare against the event that the retry below hands out.
  std::shared_ptr<Event> first = last_cancel;
  (*m)["download_state"] = "downloading";
  // Cancelling while downloading sets the event that the worker holds.
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *m, act("first_run_cancel")));
  EXPECT_TRUE(first->is_set());
  (*m)["download_state"] = "error";
  // A retry is accepted only from "error" (the table refuses it while downloading). It starts a
  // second download with a new, unset event, so the earlier cancel cannot stop it.
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *m, act("first_run_retry")));
  EXPECT_EQ(downloads, 2);
  EXPECT_NE(last_cancel, first);
  EXPECT_FALSE(last_cancel->is_set());
  // With the test's owner dropped and the dialog closed, worker_state is the only owner left.
  std::weak_ptr<ModalState> weak = m;
  m.reset();
  ctx()._close_modal();
  ASSERT_FALSE(weak.expired());  // the worker still holds it
  {
    // Writes under the state's lock, as a worker thread would while the dialog may still be
    // reading.
    auto g = worker_state->lock();
    (*worker_state)["download_state"] = "done";
  }
  // Releasing the last owner must free the state, which shows no other owner was kept.
  worker_state.reset();
  EXPECT_TRUE(weak.expired());

  // The skin tab switch asks the skin dialog only for another tab.
  ctx()._open_modal(_make_modal("skin", {{"ctrl_type", "nes"}}, [](ModalState&) {}));
  // Switching to the tab already shown makes no hook call, so only "gamecube" is recorded.
  _handle_modal_widget_action(ctx(), *ctx()._modal->state, act("skin_tab_switch", "nes"));
  _handle_modal_widget_action(ctx(), *ctx()._modal->state, act("skin_tab_switch", "gamecube"));
  EXPECT_EQ(skin_calls, std::vector<std::string>{"gamecube"});

  // Revealing a folder takes the row's entry.
  settings->set("skins_dirs", SettingsValue::array({"/x/one", "/x/two"}));
  ctx()._open_modal(_make_modal("skin_dirs", {{"sel_idx", 1}}, [](ModalState&) {}));
  // Without a payload the selected row, sel_idx 1, is used, giving "/x/two". Index 7 is past the
  // two entries and reveals nothing, yet it still counts as handled.
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("skin_dirs_reveal")));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("skin_dirs_reveal", 7)));
  EXPECT_EQ(revealed, std::vector<std::string>{"/x/two"});

  // open_url: the payload, or the product's page without one; the dialog stays.
  ctx()._open_modal(_make_modal("about", Json::object(), [](ModalState&) {}));
  // The empty string and the missing payload both fall back to TAVREL_WEB_PAGE_URL, giving three
  // recorded URLs.
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("open_url", "https://a.invalid/x")));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("open_url", "")));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("open_url")));
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.invalid/x", TAVREL_WEB_PAGE_URL, TAVREL_WEB_PAGE_URL}));
  EXPECT_TRUE(ctx()._modal);
}

// An opener that cannot be started (no thread left to reap it, say) throws; the dialog
// carries on as if nothing was asked.
TEST_F(ModalActions, OpenersThatThrowChangeNothing) {
  // std::thread reports a thread that cannot be started as a std::system_error with
  // resource_unavailable_try_again, so this throw has the same shape.
  const auto fail = [](const std::string&) -> bool {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  };
  // The reveal hook returns nothing, so it wraps fail and lets the throw through.
  ctx().modal_hooks.reveal_dir_in_files = [fail](const std::string& d) { fail(d); };
  ctx().modal_hooks.open_url = fail;
  settings->set("skins_dirs", SettingsValue::array({"/x/one"}));
  ctx()._open_modal(_make_modal("skin_dirs", {{"sel_idx", 0}}, [](ModalState&) {}));
  std::shared_ptr<ModalState> m = ctx()._modal->state;
  // The dispatcher must absorb the throw, still report the action as handled, queue no events and
  // keep the same dialog open.
  EXPECT_NO_THROW(EXPECT_TRUE(_handle_modal_widget_action(ctx(), *m, act("skin_dirs_reveal"))));
  EXPECT_NO_THROW(EXPECT_TRUE(_handle_modal_widget_action(ctx(), *m, act("open_url", "https://a.invalid/"))));
  EXPECT_TRUE(ctx()._modal && ctx()._modal->state == m);
  EXPECT_TRUE(events().empty());
}

TEST_F(ModalActions, MenuComboSaveRefusesAnEmptyListWithAToast) {
  // Both N64 and WCC are empty, but the message below names only N64.
  Json draft = {{"GC", {"A"}}, {"N64", Json::array()}, {"WCC", Json::array()}};
  ctx()._open_modal(_make_modal("menu_combo", {{"draft", draft}}, [](ModalState&) {}));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("menu_combo_save")));
  EXPECT_EQ(probe(*rt)._status_msg, "N64 must have at least one button selected.");
  EXPECT_EQ(probe(*rt)._status_color, (Rgb{220, 80, 80}));
  // The toast lasts 2'500'000'000 ns, that is 2.5 s, after the fake clock's current time.
  EXPECT_EQ(probe(*rt)._status_until_ns, clock.now_ns() + 2'500'000'000LL);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(ctx()._modal);

  // The event carries a copy: later edits do not reach it.
  (*ctx()._modal)["draft"] = {{"GC", {"A"}}};
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("menu_combo_save")));
  (*ctx()._modal)["draft"]["GC"].push_back("B");
  std::vector<UiEvent> got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args, Json::array({{{"GC", {"A"}}}}));
}

// A fake xdg-open first on PATH that writes each call's argument vector to a file of its own
// (written under a temporary name, then renamed, so that a file seen is complete).
class ExternalOpen : public ModalFixture {
 protected:
  void SetUp() override {
    ModalFixture::SetUp();
    // All paths live in the fixture's temporary directory. marker is the file that any refused or
    // literal string would create if a shell ran it, and it must never exist.
    bin = tmp.path() / "bin";
    record = tmp.path() / "calls";
    marker = tmp.path() / "pwned";
    fs::create_directories(bin);
    fs::create_directories(record);
    std::ofstream f(bin / "xdg-open");
    // mktemp gives every call its own file, and each argument is printed on its own line. A string
    // holding a newline would therefore be read back as several arguments.
    f << "#!/bin/sh\nf=$(mktemp '" << record.string() << "/call.XXXXXX')\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$f\"\nmv \"$f\" \"$f.done\"\n";
    f.close();
    // owner_all includes the execute bit, so the script can be run by name through PATH.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // An unset PATH is saved as empty. bin is put first so the fake is found before any real
    // xdg-open, and TearDown restores the saved value.
    const char* old = std::getenv("PATH");
    saved_path = old ? old : "";
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    // The runtime is started only after PATH points at the fake.
    start();
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    ModalFixture::TearDown();
  }
  // The recorded calls, sorted, once `n` have arrived (or what there is after the time-out).
  std::vector<std::vector<std::string>> calls(std::size_t n) {
    // Polls every 20 ms for up to 20 s.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::vector<std::string>> out;
    do {
      out.clear();
      // The directory order is unspecified, which is why the result is sorted before it is
      // returned.
      for (const auto& e : fs::directory_iterator(record)) {
        // Skips files that mktemp created but that are not yet renamed, since they may still be
        // half written.
        if (e.path().extension() != ".done") continue;
        std::ifstream in(e.path());
        std::vector<std::string> argv;
        for (std::string line; std::getline(in, line);) argv.push_back(line);
        out.push_back(argv);
      }
      // Returns as soon as n calls are there. At the deadline it returns what arrived, so the
      // comparison shows the shortfall.
      if (out.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path bin, record, marker;
  std::string saved_path;
};

TEST_F(ExternalOpen, OnlyWebLinksAndExistingFoldersOpenAsOneArgument) {
  ctx()._open_modal(_make_modal("about", Json::object(), [](ModalState&) {}));
  ModalState& m = *ctx()._modal->state;
  // Non-web schemes, shell syntax, a trailing option after a space, an embedded newline, an empty
  // host and ftp. Each one must still count as handled while opening nothing.
  const std::string refused[] = {
      "file:///etc/passwd",
      "javascript:alert(1)",
      "; touch '" + marker.string() + "'",
      "$(touch " + marker.string() + ")",
      "https://a.invalid/ --help",
      "https://a.invalid/\n--x",
      "http://",
      "ftp://a.invalid/",
  };
  for (const std::string& u : refused) EXPECT_TRUE(_handle_modal_widget_action(ctx(), m, act("open_url", u))) << u;
  EXPECT_TRUE(ctx()._modal);  // the dialog stays even when nothing opened

  // A valid https address that holds shell syntax. It must arrive as one unchanged argument, and
  // marker stays absent only if no shell read it.
  const std::string literal = "https://a.invalid/$(touch${IFS}" + marker.string() + ")";
  // The scheme is matched without regard to case, and the address is passed on exactly as given.
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), m, act("open_url", "HTTPS://a.invalid/p?q=1&r=2")));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), m, act("open_url", literal)));

  // Folders: a missing one opens nothing; an existing relative or absolute one opens as
  // its absolute path.
  settings->set("skins_dirs", SettingsValue::array({(tmp.path() / "missing").string(), tmp.path().string()}));
  ctx()._open_modal(_make_modal("skin_dirs", {{"sel_idx", 0}}, [](ModalState&) {}));
  // sel_idx 0 points at the missing folder, so no call is made.
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("skin_dirs_reveal")));
  EXPECT_TRUE(_handle_modal_widget_action(ctx(), *ctx()._modal->state, act("skin_dirs_reveal", 1)));

  // One argument each; the literal one was never read by a shell.
  std::vector<std::vector<std::string>> want = {
      {"HTTPS://a.invalid/p?q=1&r=2"}, {literal}, {tmp.path().string()}};
  std::sort(want.begin(), want.end());
  // Exactly three calls: the two accepted addresses and the one existing folder.
  EXPECT_EQ(calls(3), want);
  EXPECT_FALSE(fs::exists(marker));
}

// An address needs an http or https scheme in any case, something after "://", no leading space
// and no tab. A bare path is refused, and an empty folder path opens nothing.
TEST(ExternalOpenRules, WhichAddressesOpen) {
  EXPECT_TRUE(is_openable_url("https://x.invalid"));
  EXPECT_TRUE(is_openable_url("Http://x.invalid/a"));
  EXPECT_FALSE(is_openable_url("https://"));
  EXPECT_FALSE(is_openable_url("httpsx://a"));
  EXPECT_FALSE(is_openable_url(" https://a"));
  EXPECT_FALSE(is_openable_url("https://a\tb"));
  EXPECT_FALSE(is_openable_url("/usr/bin/id"));
  EXPECT_FALSE(open_folder_external(""));
}

}  // namespace
}  // namespace tavrel::test
