// Every user-interface event kind in both modes (waiting for the adapter, and streaming),
// as one table; then the cursor and wheel merges and their ordering.

#include <filesystem>
#include <fstream>

#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

using Fx = LogicFixture;
using Setup = std::function<void(Fx&)>;
using Expect = std::function<void(Fx&)>;

// What one event does in one mode. `result` is what the stream loop would return
// (streaming only); nothing else in `expect` should have happened in the other mode.
struct ModeOutcome {
  // nullopt means the stream loop keeps going; otherwise it is the word the loop would return,
  // such as disconnected, reinit or reconnect.
  std::optional<std::string> result;
  // The checks run after the event has been handled.
  Expect expect;
};

// One table row: the event kind and its args, an optional setup run before it, and the outcome in
// each mode.
struct EventRow {
  const char* kind;
  Json args;
  Setup setup;
  ModeOutcome waiting;
  ModeOutcome streaming;
};

// Scripted adapter plus the flags that let commands and menu words through to the link.
void adapter_ready(Fx& f) {
  f.use_device(ScriptedDevice{});
  f.locked([](SharedState& s) {
    s.device_supports_cmds = true;
    s.cap_has_menu = true;
    return 0;
  });
}

// No link traffic, no port or rate change, no main-thread op, no status, no counter reset, no quit
// and no open dialog: the outcome of an ignored event.
void nothing_happened(Fx& f) {
  EXPECT_TRUE(f.link.sent().empty());
  EXPECT_TRUE(f.link.ports().empty());
  EXPECT_TRUE(f.link.bauds().empty());
  EXPECT_TRUE(f.ui_main_q.empty());
  EXPECT_FALSE(f.status().has_value());
  EXPECT_FALSE(f.render.take_reset_request());
  EXPECT_FALSE(f.render.quit_event().is_set());
  EXPECT_FALSE(f.logic->_dialog_open);
}

// Expiry is matched exactly against now plus the duration, so 2.0 s gives now + 2'000'000'000 ns.
// This holds only if the clock did not move while the event was handled.
void expect_status(Fx& f, const std::string& text, Rgb color, double seconds) {
  const auto st = f.status();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->text, text);
  EXPECT_EQ(st->color, color);
  EXPECT_EQ(st->expiry_ns, f.clock.now_ns() + static_cast<std::int64_t>(seconds * 1e9));
}

// Takes one main-thread op and checks its name and that it was the only one queued. It returns an
// empty op when none came, so callers can still read the result.
UiMainOp expect_op(Fx& f, const std::string& op) {
  auto got = f.ui_main_q.try_get();
  EXPECT_TRUE(got.has_value());
  if (!got) return {};
  EXPECT_EQ(got->op, op);
  EXPECT_TRUE(f.ui_main_q.empty());
  return *got;
}

// Amber for notices and refusals, red for failures.
const Rgb kNotice{220, 200, 120};
const Rgb kFailure{220, 80, 80};

// A downloaded firmware file in its own folder, as the download leaves it.
std::string make_download(Fx& f) {
  // The file sits in its own firmware folder, so tests can check that flashing removes the folder
  // as well as the file.
  const auto dir = f.dir.path() / "firmware";
  std::filesystem::create_directories(dir);
  const auto file = dir / "fw.bin";
  std::ofstream(file) << "x";
  return file.string();
}

// One row per event kind, each run once while waiting and once while streaming. Most
// adapter-facing kinds are ignored while waiting. reset_counters asks the renderer for a reset
// only while streaming, and the last row shows an unknown kind is ignored in both modes.
const EventRow kRows[] = {
    {"cmd", Json::array({"MenuOpen"}), adapter_ready,
     {std::nullopt, nothing_happened},
     {std::nullopt, [](Fx& f) {
        // While streaming the command is sent, and the scripted acknowledgement keeps the NACK
        // count at 0.
        EXPECT_EQ(f.link.words(), std::vector<std::string>{"MenuOpen"});
        EXPECT_EQ(f.locked([](SharedState& s) { return s.dbg_consec_nacks; }), 0);
      }}},
    {"reset_counters", Json::array(), nullptr,
     {std::nullopt, nothing_happened},
     {std::nullopt, [](Fx& f) { EXPECT_TRUE(f.render.take_reset_request()); }}},
    {"open_port", Json::array({"/dev/ttyACM7"}), nullptr,
     {std::nullopt, [](Fx& f) {
        // While waiting, the port is opened and kept in both the state and the settings. A
        // firmware check is armed for the coming connection, and a light-blue notice shows for 2
        // s.
        EXPECT_EQ(f.link.ports(), std::vector<std::string>{"/dev/ttyACM7"});
        EXPECT_EQ(f.locked([](SharedState& s) { return s.port_name; }), "/dev/ttyACM7");
        EXPECT_EQ(f.settings->get_text("port"), "/dev/ttyACM7");
        EXPECT_TRUE(f.logic->_fw_check_on_connect.load());
        expect_status(f, "Opening /dev/ttyACM7\u2026", {180, 220, 255}, 2.0);
      }},
     // No port was open: nothing of an old port to leave, the loop goes on.
     {std::nullopt, [](Fx& f) { EXPECT_EQ(f.link.ports(), std::vector<std::string>{"/dev/ttyACM7"}); }}},
    {"close_port", Json::array(), [](Fx& f) {
       // The port is in use and all three connection flags are set, so the close has something to
       // undo.
       f.settings->set("port", "/dev/ttyACM0");
       f.locked([](SharedState& s) {
         s.port_name = "/dev/ttyACM0";
         s.connected = s.connecting = s.normal_mode = true;
         return 0;
       });
     },
     {std::nullopt, [](Fx& f) {
        // Closing passes an empty port name to the link and clears all three connection flags.
        EXPECT_EQ(f.link.ports(), std::vector<std::string>{""});
        f.locked([](SharedState& s) {
          EXPECT_EQ(s.port_name, "");
          EXPECT_FALSE(s.connected || s.connecting || s.normal_mode);
          return 0;
        });
        EXPECT_EQ(f.settings->get_text("port"), "/dev/ttyACM0");  // chosen again at the next start
        expect_status(f, "Port closed.", kNotice, 2.0);
      }},
     {"disconnected", [](Fx& f) { expect_status(f, "Port closed.", kNotice, 2.0); }}},
    {"exit_app", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) {
        // exit_app while waiting closes the port, sets both quit events and shows no status; while
        // streaming it returns disconnected.
        EXPECT_EQ(f.link.ports(), std::vector<std::string>{""});
        EXPECT_TRUE(f.render.quit_event().is_set());
        EXPECT_TRUE(f.logic->_quit.is_set());
        EXPECT_FALSE(f.status().has_value());
      }},
     {"disconnected", [](Fx& f) {
        EXPECT_TRUE(f.render.quit_event().is_set());
        EXPECT_TRUE(f.logic->_quit.is_set());
      }}},
    {"settings_changed", Json::array({"force_legacy_mode", 1}), nullptr,
     {std::nullopt, nothing_happened},
     {"reinit", [](Fx& f) { EXPECT_EQ(f.debug_count("[Logic] force_legacy_mode changed \u2013 requesting re-init"), 1); }}},
    {"menu_combo_save", Json::array({Json{{"GC", {"Start", "Z"}}, {"N64", {"L", "R"}}}}), adapter_ready,
     {std::nullopt, nothing_happened},
     {std::nullopt, [](Fx& f) {
        // The combo map becomes one text parameter: each controller's buttons run together after
        // its name and a colon, and the entries are joined by commas. The acknowledged save stores
        // the combo and records ok.
        const auto sent = f.link.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].word, "SetMenuCombo");
        EXPECT_EQ(text_of(sent[0].params), "GC:StartZ,N64:LR");
        f.locked([](SharedState& s) {
          EXPECT_EQ(s.menu_combo_save_result, "ok");
          EXPECT_NE(s.menu_combo, nullptr);
          return 0;
        });
      }}},
    {"fw_update_download", Json::array({Json{{"url", "  https://127.0.0.1:1/fw.bin  "}, {"device", "X"}}}), nullptr,
     {std::nullopt, [](Fx& f) {
        // The offer was accepted after its adapter went away: nothing starts, and it says so.
        expect_status(f, "Firmware update not started: the adapter is no longer connected.", kFailure, 6.0);
        EXPECT_TRUE(f.ui_q.empty());  // no download worker
      }},
     {std::nullopt, [](Fx& f) {
        // The worker reports the failed download and hands on an empty path.
        ASSERT_TRUE(eventually([&] { return !f.ui_q.empty(); }));
        // The download cannot succeed here. The worker reports the failure in the status and
        // queues fw_update_flash with an empty path, which the next row shows is ignored.
        const auto ev = f.ui_q.try_get();
        EXPECT_EQ(ev->kind, "fw_update_flash");
        EXPECT_EQ(ev->args, Json::array({Json{{"path", ""}}}));
        EXPECT_TRUE(f.status()->text.starts_with("Firmware download failed: ")) << f.status()->text;
      }}},
    {"fw_update_flash", Json::array({Json{{"path", ""}}}), nullptr,
     {std::nullopt, nothing_happened},
     {std::nullopt, nothing_happened}},  // an empty path: the download failed
    {"check_app_update", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) {
        // No manifest can be fetched here: the check says it failed, never "up to date".
        ASSERT_TRUE(eventually([&] { return f.locked([](SharedState& s) { return s.manual_update_result.has_value(); }); }));
        // The manual app check runs on a worker even while waiting. With no manifest it reports an
        // error together with up_to_date true.
        const auto r = f.locked([](SharedState& s) { return s.manual_update_result; });
        EXPECT_EQ(*r, (Json{{"up_to_date", true}, {"error", true}}));
      }},
     {std::nullopt, [](Fx& f) {
        ASSERT_TRUE(eventually([&] { return f.locked([](SharedState& s) { return s.manual_update_result.has_value(); }); }));
        EXPECT_EQ((*f.locked([](SharedState& s) { return s.manual_update_result; }))["error"], true);
      }}},
    {"fw_manual_check", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) {
        // While waiting, the firmware check answers at once and marks the result not_connected.
        const auto r = f.locked([](SharedState& s) { return s.fw_manual_check_result; });
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, (Json{{"found", false}, {"info", nullptr}, {"not_connected", true}}));
      }},
     {std::nullopt, [](Fx& f) {
        // While streaming, the result comes from a worker and sets no status.
        ASSERT_TRUE(eventually([&] { return f.locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
        const auto r = f.locked([](SharedState& s) { return s.fw_manual_check_result; });
        EXPECT_EQ((*r)["found"], false);
        EXPECT_EQ((*r)["error"], true);  // the manifest could not be fetched
        EXPECT_FALSE(f.status().has_value());
      }}},
    {"pak_dialog", Json::array({"ReadVirtualPak", "read"}), nullptr,
     {std::nullopt, nothing_happened},
     {std::nullopt, [](Fx& f) {
        // The pak picker is given the command prefix and the mode, and it sets the rule.
        const auto op = expect_op(f, "pick_pak");
        EXPECT_EQ(op.payload, (Json{{"cmd_prefix", "ReadVirtualPak"}, {"mode", "read"}}));
        EXPECT_TRUE(f.logic->_dialog_open);
      }}},
    {"pak_dialog_result", Json::array({"ReadVirtualPak", "read", "/tmp/pak.mpk"}), [](Fx& f) { f.logic->_dialog_open = true; },
     {std::nullopt, [](Fx& f) {
        // The rule is released in whichever mode the answer arrives.
        EXPECT_FALSE(f.logic->_dialog_open);
        // No transfer while waiting, and the user is told.
        expect_status(f, "Controller Pak transfer not started: the adapter is no longer connected.", kFailure, 6.0);
        EXPECT_TRUE(f.link.sent().empty());
      }},
     {std::nullopt, [](Fx& f) {
        // While streaming, the transfer starts on a worker and reports that the read failed.
        EXPECT_FALSE(f.logic->_dialog_open);
        ASSERT_TRUE(eventually([&] { return f.status().has_value(); }));
        EXPECT_EQ(f.status()->text, "MemPak read failed.");  // the scripted adapter has no pak
      }}},
    {"fw_dialog", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) {
        // The firmware picker opens in both modes and carries no payload.
        const auto op = expect_op(f, "pick_fw");
        EXPECT_FALSE(op.payload.has_value());
        EXPECT_TRUE(f.logic->_dialog_open);
      }},
     {std::nullopt, [](Fx& f) {
        expect_op(f, "pick_fw");
        EXPECT_TRUE(f.logic->_dialog_open);
      }}},
    {"fw_dialog_result", Json::array({"/tmp/fw.bin"}), [](Fx& f) {
       // The picker is open and the line runs at 1000000 when the picked file arrives.
       f.logic->_dialog_open = true;
       f.locked([](SharedState& s) {
         s.baud_rate = 1000000;
         s.device_name = "dev";
         return 0;
       });
     },
     {std::nullopt, [](Fx& f) {
        // No adapter streams: nothing is asked of it and nothing starts, so there is
        // nothing to close either.
        EXPECT_FALSE(f.logic->_dialog_open);
        expect_status(f, "Firmware update not started: no adapter is connected.", kFailure, 6.0);
        EXPECT_TRUE(f.link.sent().empty());
        EXPECT_TRUE(f.link.bauds().empty());
      }},
     {"reconnect", [](Fx& f) {
        // While streaming, the flash ends in reconnect with the link set back to 115200.
        EXPECT_FALSE(f.logic->_dialog_open);
        EXPECT_EQ(f.link.bauds(), std::vector<int>{115200});
      }}},
    {"about", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) { EXPECT_FALSE(expect_op(f, "show_about").payload.has_value()); }},
     {std::nullopt, [](Fx& f) { expect_op(f, "show_about"); }}},
    {"skin_dirs_add", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) {
        // A new folder starts empty, at index -1.
        EXPECT_EQ(expect_op(f, "edit_skin_dir").payload, (Json{{"mode", "add"}, {"idx", -1}, {"initial", ""}}));
      }},
     {std::nullopt, [](Fx& f) { expect_op(f, "edit_skin_dir"); }}},
    {"skin_dirs_edit", Json::array({1}), [](Fx& f) { f.settings->set("skins_dirs", SettingsValue::array({"a", "b"})); },
     {std::nullopt, [](Fx& f) {
        // Editing index 1 starts from its entry, b.
        EXPECT_EQ(expect_op(f, "edit_skin_dir").payload, (Json{{"mode", "edit"}, {"idx", 1}, {"initial", "b"}}));
      }},
     {std::nullopt, [](Fx& f) { expect_op(f, "edit_skin_dir"); }}},
    {"skin_dirs_remove", Json::array({0}), [](Fx& f) { f.settings->set("skins_dirs", SettingsValue::array({"a", "b"})); },
     {std::nullopt, [](Fx& f) {
        // Removing index 0 keeps b and reports the new count, and the renderer is handed a fresh
        // catalog.
        EXPECT_EQ(f.settings->get_text_list("skins_dirs"), std::vector<std::string>{"b"});
        EXPECT_EQ(f.status()->text, "Skin directories updated (1 entries).");
        EXPECT_TRUE(f.render.take_catalog().has_value());
      }},
     {std::nullopt, [](Fx& f) { EXPECT_EQ(f.settings->get_text_list("skins_dirs"), std::vector<std::string>{"b"}); }}},
    {"skin_dirs_refresh", Json::array(), nullptr,
     {std::nullopt, [](Fx& f) {
        // A refresh with no folders still rebuilds the catalog and reports 0 entries.
        expect_status(f, "Skin directories updated (0 entries).", {180, 220, 255}, 2.0);
        EXPECT_TRUE(f.render.take_catalog().has_value());
      }},
     {std::nullopt, [](Fx& f) { EXPECT_TRUE(f.render.take_catalog().has_value()); }}},
    {"skin_dir_dialog_result", Json::array({"add", -1, "more/skins"}), [](Fx& f) { f.logic->_dialog_open = true; },
     {std::nullopt, [](Fx& f) {
        // The dialog's answer appends the folder, releases the rule and rebuilds the catalog.
        EXPECT_FALSE(f.logic->_dialog_open);
        EXPECT_EQ(f.settings->get_text_list("skins_dirs"), std::vector<std::string>{"more/skins"});
        EXPECT_TRUE(f.render.take_catalog().has_value());
      }},
     {std::nullopt, [](Fx& f) {
        EXPECT_FALSE(f.logic->_dialog_open);
        EXPECT_EQ(f.settings->get_text_list("skins_dirs"), std::vector<std::string>{"more/skins"});
      }}},
    {"pick_skin_bg_color", Json::array({"skins/a:bg", {1, 2, 3}, nullptr}), nullptr,
     {std::nullopt, [](Fx& f) {
        // The chooser request carries the key, the initial colour and the default colour, and it
        // sets both the rule and the chooser mark.
        EXPECT_EQ(expect_op(f, "pick_skin_bg_color").payload,
                  (Json{{"combo_key", "skins/a:bg"}, {"init_rgb", {1, 2, 3}}, {"default_rgb", nullptr}}));
        EXPECT_TRUE(f.logic->_dialog_open);
        EXPECT_TRUE(f.locked([](SharedState& s) { return s.skin_bg_color_dialog_open; }));
      }},
     {std::nullopt, [](Fx& f) { expect_op(f, "pick_skin_bg_color"); }}},
    {"skin_bg_color_result", Json::array({"skins/a:bg", {10, 20, 30}, {0, 0, 0}}), [](Fx& f) {
       // The chooser is open when its answer comes.
       f.logic->_dialog_open = true;
       f.locked([](SharedState& s) { return s.skin_bg_color_dialog_open = true; });
     },
     {std::nullopt, [](Fx& f) {
        // The chosen colour differs from the default, so it is stored under its key.
        EXPECT_EQ(Json(f.settings->get("skin_bg_colors")), (Json{{"skins/a:bg", {10, 20, 30}}}));
        expect_status(f, "Skin background color updated.", {80, 200, 120}, 2.0);
        EXPECT_FALSE(f.logic->_dialog_open);
        EXPECT_FALSE(f.locked([](SharedState& s) { return s.skin_bg_color_dialog_open; }));
      }},
     {std::nullopt, [](Fx& f) { EXPECT_EQ(f.status()->text, "Skin background color updated."); }}},
    {"reset_skin_bg_color", Json::array({"skins/a:bg"}), [](Fx& f) {
       // A colour is stored for the key, so the reset has something to remove.
       f.settings->set("skin_bg_colors", SettingsValue{{"skins/a:bg", {1, 2, 3}}});
     },
     {std::nullopt, [](Fx& f) {
        EXPECT_EQ(Json(f.settings->get("skin_bg_colors")), Json::object());
        expect_status(f, "Skin background color reset to default.", {80, 200, 120}, 2.0);
      }},
     {std::nullopt, [](Fx& f) { EXPECT_EQ(Json(f.settings->get("skin_bg_colors")), Json::object()); }}},
    {"no_such_event", Json::array({1, 2}), nullptr,
     {std::nullopt, nothing_happened},
     {std::nullopt, nothing_happened}},
};

// Parameters are the row index and whether the event is handled while streaming.
class EventTable : public LogicFixture, public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

TEST_P(EventTable, HandledAsItsModeSays) {
  const auto& [index, streaming] = GetParam();
  const EventRow& row = kRows[index];
  SCOPED_TRACE(std::string(row.kind) + (streaming ? " while streaming" : " while waiting"));
  // The setup may be null.
  if (row.setup) row.setup(*this);
  // Only what the event itself sends is checked, not anything sent during setup.
  link.clear_sent();
  if (streaming) {
    // While streaming, the event is handled directly and the loop's result is compared.
    const auto result = logic->_dispatch_streaming(UiEvent{row.kind, row.args});
    EXPECT_EQ(result, row.streaming.result);
    row.streaming.expect(*this);
  } else {
    // While waiting, the event goes through ui_q and a drain; no loop result exists in that mode.
    put(row.kind, row.args);
    logic->_drain_ui_events_preconnect();
    // The drain must consume the event. The download row is exempt here, and its own check covers
    // ui_q.
    EXPECT_TRUE(ui_q.empty() || std::string(row.kind) == "fw_update_download");
    row.waiting.expect(*this);
  }
}

// Every row runs in both modes, and each instance is named after its kind and mode.
INSTANTIATE_TEST_SUITE_P(AllKinds, EventTable,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kRows)), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(kRows[std::get<0>(info.param)].kind) +
                                  (std::get<1>(info.param) ? "_streaming" : "_waiting");
                         });

// ---------------------------------------------------------------- commands

class Commands : public LogicFixture {
 public:
  // Every Commands test starts with a ready adapter.
  Commands() { adapter_ready(*this); }
  void cmd(const std::string& word, Bytes params = {}) {
    Json args = Json::array({word});
    // Params are added only when present, so a bare word is a one-element array.
    if (!params.empty()) args.push_back(params);
    put("cmd", args);
  }
  // Runs stream-loop ticks until the queue is empty and nothing is held back.
  void run_ticks(int passes = 40) {
    // The loop runs while the link reports connected; the hook flips that after the given number
    // of connection checks.
    link.connected = true;
    int pass = 0;
    link.on_is_connected = [&] {
      if (++pass > passes) link.connected = false;
    };
    logic->_run_stream_mode();
    // The hook captures the local pass counter by reference, so it is cleared before that counter
    // goes out of scope.
    link.on_is_connected = nullptr;
  }
  // Each sent command as its word followed by its parameter bytes in decimal, for example
  // "MenuCursorXY 14 7".
  std::vector<std::string> sent_with_params() {
    std::vector<std::string> out;
    for (const auto& c : link.sent()) {
      std::string s = c.word;
      for (auto b : c.params) {
        s += ' ';
        s += std::to_string(b);
      }
      out.push_back(s);
    }
    return out;
  }
};

TEST_F(Commands, CursorMovesOfOneTickBecomeTheNewestPosition) {
  for (auto [x, y] : {std::pair{10, 5}, {11, 5}, {12, 6}, {13, 6}, {14, 7}})
    cmd("MenuCursorXY", Bytes{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
  const auto first = ui_q.try_get();
  // Dispatching only the first event takes the four queued after it. A single move to the newest
  // position is sent, and the queue is left empty.
  logic->_dispatch_streaming(*first);
  EXPECT_EQ(sent_with_params(), std::vector<std::string>{"MenuCursorXY 14 7"});
  EXPECT_TRUE(ui_q.empty());
}

TEST_F(Commands, AClickIsNeverOvertakenByALaterMove) {
  cmd("MenuCursorXY", Bytes{10, 5});
  cmd("MenuCursorXY", Bytes{12, 6});
  cmd("MenuCursorClick");
  cmd("MenuCursorXY", Bytes{13, 6});
  // A click ends a run of moves: the two before it merge into "12 6", the click follows, and the
  // later move is sent by itself after it.
  run_ticks();
  EXPECT_EQ(sent_with_params(),
            (std::vector<std::string>{"MenuCursorXY 12 6", "MenuCursorClick", "MenuCursorXY 13 6"}));
}

TEST_F(Commands, WheelStepsAreSummedAndClamped) {
  const struct {
    std::vector<std::uint8_t> steps;
    std::uint8_t sent;
  } cases[] = {
      {{0x01, 0x01, 0xFF}, 0x01},
      {std::vector<std::uint8_t>(200, 0x01), 0x7F},
      {std::vector<std::uint8_t>(200, 0xFF), 0x80},
      {{0x05, 0xFB}, 0x00},
      {{0x80, 0x7F}, 0xFF},
  };
  // Steps are summed as signed bytes and clamped: 1+1-1 = 1; 200 × 1 clamps to 127 (0x7F); 200 ×
  // -1 clamps to -128 (0x80); 5-5 = 0; -128+127 = -1 (0xFF).
  for (const auto& c : cases) {
    link.clear_sent();
    for (auto b : c.steps) cmd("MenuScroll", Bytes{b});
    // Dispatching the first step consumes the rest of the run.
    logic->_dispatch_streaming(*ui_q.try_get());
    ASSERT_EQ(link.sent().size(), 1u);
    EXPECT_EQ(link.sent()[0].params, Bytes{c.sent});
    EXPECT_TRUE(ui_q.empty());
  }
}

TEST_F(Commands, AWheelRunEndsAtTheFirstOtherEventWhichComesNext) {
  cmd("MenuScroll", Bytes{0x01});
  cmd("MenuScroll", Bytes{0x02});
  put("about");
  cmd("MenuScroll", Bytes{0x03});
  run_ticks();
  // The steps 1 and 2 merge into 3, the run stops at the About request, and the last step is sent
  // alone.
  EXPECT_EQ(sent_with_params(), (std::vector<std::string>{"MenuScroll 3", "MenuScroll 3"}));
  EXPECT_EQ(ui_main_q.size(), 1u);  // the About request was handled between the two
}

TEST_F(Commands, MergedCommandsWaitTenMillisecondsAndCountNothing) {
  // With no replies, each merged command waits out its 10 ms.
  link.set_responder([](const SentCommand&) { return std::optional<Bytes>(); });
  locked([](SharedState& s) { return s.dbg_consec_nacks = 2; });
  const std::int64_t t0 = clock.now_ns();
  cmd("MenuCursorXY", Bytes{1, 2});
  logic->_dispatch_streaming(*ui_q.try_get());
  cmd("MenuScroll", Bytes{1});
  logic->_dispatch_streaming(*ui_q.try_get());
  // The two merged commands took exactly 20 ms, and the unanswered sends did not touch the NACK
  // count.
  EXPECT_EQ(clock.now_ns() - t0, 20'000'000);
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_consec_nacks; }), 2);
}

TEST_F(Commands, GeneralCommandCountsAcknowledgements) {
  link.set_responder([](const SentCommand&) { return std::optional<Bytes>(); });
  cmd("MenuSelect");
  logic->_dispatch_streaming(*ui_q.try_get());
  // An unanswered general command counts one NACK.
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_consec_nacks; }), 1);
  // Restores the scripted responder, whose acknowledgement clears the count.
  adapter_ready(*this);
  cmd("MenuSelect");
  logic->_dispatch_streaming(*ui_q.try_get());
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_consec_nacks; }), 0);
}

TEST_F(Commands, DroppedWithoutCommandsOrWithoutAMenu) {
  // Without command support even non-menu words are dropped.
  locked([](SharedState& s) { return s.device_supports_cmds = false; });
  cmd("GetDevice");
  logic->_dispatch_streaming(*ui_q.try_get());
  EXPECT_TRUE(link.sent().empty());

  locked([](SharedState& s) {
    s.device_supports_cmds = true;
    s.cap_has_menu = false;
    return 0;
  });
  // With commands supported but no menu, only menu words are dropped.
  cmd("MenuOpen");
  logic->_dispatch_streaming(*ui_q.try_get());
  EXPECT_TRUE(link.sent().empty());
  cmd("GetDevice");  // not a menu word: still sent
  logic->_dispatch_streaming(*ui_q.try_get());
  EXPECT_EQ(link.words(), std::vector<std::string>{"GetDevice"});
}

TEST_F(Commands, WordAsByteListAndMalformedValues) {
  // A word may arrive as character codes. A number is not a word, and 300 does not fit a parameter
  // byte, so only MenuUp is sent.
  put("cmd", Json::array({Json::array({'M', 'e', 'n', 'u', 'U', 'p'})}));
  put("cmd", Json::array({42}));
  put("cmd", Json::array({"MenuCursorXY", Json::array({300, 1})}));
  for (int i = 0; i < 3; ++i) logic->_dispatch_streaming(*ui_q.try_get());
  EXPECT_EQ(link.words(), std::vector<std::string>{"MenuUp"});
}

TEST_F(Commands, MenuComboSaveRetriesAndFails) {
  int tries = 0;
  link.set_responder([&](const SentCommand&) -> std::optional<Bytes> {
    ++tries;
    return bytes_of("?:SetMenuCombo");
  });
  const auto before = locked([](SharedState& s) { return s.menu_combo; });
  logic->_dispatch_streaming(UiEvent{"menu_combo_save", Json::array({Json{{"GC", {"A"}}}})});
  // Each of the three tries is refused, so the result is fail and the stored combo is unchanged.
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(locked([](SharedState& s) { return s.menu_combo_save_result; }), "fail");
  EXPECT_EQ(locked([](SharedState& s) { return s.menu_combo; }), before);
  // Each attempt logs the response type and payload, and one line is logged when all tries have
  // failed.
  EXPECT_EQ(debug_count("[Logic] SetMenuCombo attempt 1/3: unexpected response type=1 payload=b'?:SetMenuCombo'"), 1);
  EXPECT_EQ(debug_count("[Logic] SetMenuCombo: all retries failed"), 1);
}

TEST_F(Commands, MenuComboSaveAcknowledgedOnTheSecondTry) {
  int tries = 0;
  link.set_responder([&](const SentCommand&) -> std::optional<Bytes> {
    // The first try goes unanswered and the second is acknowledged.
    if (++tries == 1) return std::nullopt;
    return bytes_of("OK:SetMenuCombo");
  });
  logic->_dispatch_streaming(UiEvent{"menu_combo_save", Json::array({Json{{"GC", {"A"}}}})});
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(locked([](SharedState& s) { return s.menu_combo_save_result; }), "ok");
  EXPECT_EQ(debug_count("[Logic] SetMenuCombo attempt 1/3: no response (timeout)"), 1);
}

TEST_F(Commands, MenuComboSaveWithAnEmptyMapDoesNothing) {
  // An empty map, or no map at all, sends nothing and records no result.
  logic->_dispatch_streaming(UiEvent{"menu_combo_save", Json::array({Json::object()})});
  logic->_dispatch_streaming(UiEvent{"menu_combo_save", Json::array()});
  EXPECT_TRUE(link.sent().empty());
  EXPECT_FALSE(locked([](SharedState& s) { return s.menu_combo_save_result.has_value(); }));
}

// ---------------------------------------------------------------- connection events

TEST_F(Commands, OpenPortToAnotherPortEndsTheStreamAndWaitsForTheOldOneToClose) {
  link.connected = true;
  locked([](SharedState& s) { return s.port_name = "/dev/ttyA"; });
  // A different port ends the stream with disconnected.
  EXPECT_EQ(logic->_dispatch_streaming(UiEvent{"open_port", Json::array({"/dev/ttyB"})}), "disconnected");
  // The same port again does not end the stream.
  EXPECT_EQ(logic->_dispatch_streaming(UiEvent{"open_port", Json::array({"/dev/ttyB"})}), std::nullopt);
}

TEST_F(Commands, WaitingFrameIsNotTakenFromTheOldPortAfterAPortChange) {
  link.connected = true;
  locked([](SharedState& s) { return s.port_name = "/dev/ttyA"; });
  put("open_port", Json::array({"/dev/ttyB"}));
  // The wait forgets what came before it; a frame of the old port arrives while it waits
  // (before each look at the link), and must not count for the new one. Were it taken,
  // the wait would end at once with success.
  int frames = 0;
  link.on_is_connected = [&] {
    ++frames;
    // Each stamp is one nanosecond after now, so it would count as a fresh frame unless the wait
    // discards it.
    locked([this](SharedState& s) { return s.last_valid_pkt_ns = clock.now_ns() + 1; });
  };
  // The wait ends without success despite the stamped frames.
  EXPECT_FALSE(logic->_wait_for_valid_packet());
  link.on_is_connected = nullptr;
  EXPECT_GE(frames, 1);
}

TEST_F(Commands, FirmwareFlashDeletesTheDownloadAndReconnects) {
  const std::string path = make_download(*this);
  // The padded path is trimmed before use, and the flash returns reconnect.
  EXPECT_EQ(logic->_dispatch_streaming(UiEvent{"fw_update_flash", Json::array({Json{{"path", " " + path + " "}}})}),
            "reconnect");
  // Both the file and its folder are removed.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
  EXPECT_EQ(link.bauds(), std::vector<int>{115200});
  // The link was reset to 115200 and the state marked as connecting.
  EXPECT_TRUE(locked([](SharedState& s) { return s.connecting; }));
}

TEST_F(Commands, DownloadedFirmwareIsNotFlashedWhileWaiting) {
  const std::string path = make_download(*this);
  put("fw_update_flash", Json::array({Json{{"path", path}}}));
  // While waiting, the flash request is consumed but not carried out.
  logic->_drain_ui_events_preconnect();
  EXPECT_TRUE(ui_q.empty());
  // Nothing is flashed; the user hears why, and the download does not linger.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(link.bauds().empty());
  ASSERT_TRUE(status().has_value());
  EXPECT_EQ(status()->text, "Firmware update not started: the adapter is no longer connected.");
}

TEST_F(Commands, BlankDownloadAddressStartsNoWorker) {
  // A blank address or a null argument starts no worker and sets no status.
  logic->_dispatch_streaming(UiEvent{"fw_update_download", Json::array({Json{{"url", "   "}}})});
  logic->_dispatch_streaming(UiEvent{"fw_update_download", Json::array({nullptr})});
  // Gives real time for a worker, had one started, to post to ui_q.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(ui_q.empty());
  EXPECT_FALSE(status().has_value());
}

TEST_F(Commands, DrainHandlesEverythingQueuedAndStopsAfterExit) {
  for (int i = 0; i < 5; ++i) put("about");
  // All five About requests are handled in one drain.
  logic->_drain_ui_events_preconnect();
  EXPECT_EQ(ui_main_q.size(), 5u);
  put("exit_app");
  put("about");
  put("about");
  // The drain stops after exit_app, so the two later requests stay queued.
  logic->_drain_ui_events_preconnect();
  EXPECT_EQ(ui_q.size(), 2u);
  EXPECT_TRUE(render.quit_event().is_set());
}

TEST_F(Commands, ExitIsRefusedWhileADeviceOperationRuns) {
  logic->_maintenance_busy = true;
  // The exit is refused with nullopt, so the loop goes on; neither quit event is set, and the user
  // is told why.
  EXPECT_EQ(logic->_dispatch_streaming(UiEvent{"exit_app", Json::array()}), std::nullopt);
  EXPECT_FALSE(render.quit_event().is_set());
  EXPECT_FALSE(logic->_quit.is_set());
  EXPECT_EQ(status()->text, "Device operation in progress - exit is temporarily disabled.");
}

}  // namespace
}  // namespace tavrel::testing
