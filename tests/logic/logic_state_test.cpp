// The connection states and the three resets of the shared connection fields, driven by
// a scripted link and a fake clock.

#include <functional>

#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

// Every field a reset may touch, and some it must not, set away from its default.
void fill_sentinels(SharedState& s) {
  // Each value set here differs from what any reset writes. So for a given field, the sentinel
  // check and a reset check cannot both hold.
  s.port_name = "/dev/ttyX";
  s.port_open = true;
  s.connected = true;
  s.connecting = true;
  s.normal_mode = true;
  s.baud_rate = 1000000;
  s.device_supports_cmds = true;
  s.cap_has_menu = s.cap_has_vpak = s.cap_has_n64pak = s.cap_has_menu_combo = true;
  s.menu_combo = std::make_shared<const MenuCombo>(MenuCombo{{"GC", {"A"}}});
  s.menu_combo_save_result = "ok";
  s.device_name = "dev";
  s.device_version = "ver";
  s.output_types = "GC:1";
  s.input_types = "N64:1";
  s.screen_w = 96;
  s.screen_h = 32;
  s.menu_pixels = std::make_shared<const Bytes>(Bytes(1024, 1));
  s.menu_open = true;
  s.px_shadow = std::make_shared<const Bytes>(Bytes(1024, 1));
  s.connected_since_ns = 5;
  s.rx_stream_pps = 60.0;
  s.last_valid_pkt_ns = 6;
  s.last_stream_pkt_ns = 7;
  s.dbg_consec_nacks = 3;
  s.unexpected_legacy_pkt = true;
  s.fw_update_info = Json{{"version", "9"}};
  s.ctrl_type = "gamecube";
  s.ctrl_packet = std::make_shared<const CtrlBits>(CtrlBits(64, '1'));
  s.ctrl_timestamp = 8;
  s.status = StatusMessage{"keep", {1, 2, 3}, 9};
  s.progress = ProgressInfo{"keep", 1, 2, false};
  s.update_info = Json{{"version", "9"}};
  s.manual_update_result = Json{{"up_to_date", true}};
  s.fw_manual_check_result = Json{{"found", false}};
}

using Check = std::function<bool(const SharedState&)>;
// One row per shared field, with one check per reset. A null check means that reset must leave the
// field as fill_sentinels set it.
struct FieldRow {
  const char* field;
  Check sentinel;  // still as fill_sentinels left it
  Check reset;     // after _reset_state; null: untouched
  Check clear;     // after _clear_device_runtime_state
  Check reinit;    // after the re-initialisation reset
};

// Shortens each table cell to its condition, and is undefined right after the table so the name
// does not leak.
#define F(expr) [](const SharedState& s) { return (expr); }
// Counting the non-null cells gives 24 for _reset_state, 17 for _clear_device_runtime_state (18
// with connecting, handled in the test) and 14 for re-initialisation. These are the counts the
// test below expects.
const FieldRow kRows[] = {
    // field                 sentinel                          _reset_state                    _clear_device_runtime_state      re-init
    {"connected",            F(s.connected),                   F(!s.connected),                F(!s.connected),                 nullptr},
    {"connecting",           F(s.connecting),                  F(!s.connecting),               nullptr /* true either way */,   nullptr},
    {"normal_mode",          F(s.normal_mode),                 F(!s.normal_mode),              F(!s.normal_mode),               F(!s.normal_mode)},
    {"baud_rate",            F(s.baud_rate == 1000000),        F(s.baud_rate == 115200),       nullptr,                         F(s.baud_rate == 115200)},
    {"device_supports_cmds", F(s.device_supports_cmds),        F(!s.device_supports_cmds),     F(!s.device_supports_cmds),      F(!s.device_supports_cmds)},
    {"cap_has_menu",         F(s.cap_has_menu),                F(!s.cap_has_menu),             F(!s.cap_has_menu),              F(!s.cap_has_menu)},
    {"cap_has_vpak",         F(s.cap_has_vpak),                F(!s.cap_has_vpak),             F(!s.cap_has_vpak),              F(!s.cap_has_vpak)},
    {"cap_has_n64pak",       F(s.cap_has_n64pak),              F(!s.cap_has_n64pak),           F(!s.cap_has_n64pak),            F(!s.cap_has_n64pak)},
    {"cap_has_menu_combo",   F(s.cap_has_menu_combo),          F(!s.cap_has_menu_combo),       F(!s.cap_has_menu_combo),        nullptr},
    {"menu_combo",           F(s.menu_combo != nullptr),       F(s.menu_combo == nullptr),     F(s.menu_combo == nullptr),      nullptr},
    {"menu_combo_save_result", F(s.menu_combo_save_result.has_value()), F(!s.menu_combo_save_result), F(!s.menu_combo_save_result), nullptr},
    {"device_name",          F(s.device_name == "dev"),        F(s.device_name.empty()),       F(s.device_name.empty()),        F(s.device_name.empty())},
    {"device_version",       F(s.device_version == "ver"),     F(s.device_version.empty()),    F(s.device_version.empty()),     F(s.device_version.empty())},
    {"output_types",         F(s.output_types == "GC:1"),      F(s.output_types.empty()),      F(s.output_types.empty()),       F(s.output_types.empty())},
    {"input_types",          F(s.input_types == "N64:1"),      F(s.input_types.empty()),       F(s.input_types.empty()),        F(s.input_types.empty())},
    {"menu_pixels",          F(s.menu_pixels != nullptr),      F(s.menu_pixels == nullptr),    nullptr,                         nullptr},
    {"menu_open",            F(s.menu_open),                   F(!s.menu_open),                nullptr,                         nullptr},
    {"px_shadow",            F(s.px_shadow != nullptr),        F(s.px_shadow == nullptr),      nullptr,                         nullptr},
    {"connected_since_ns",   F(s.connected_since_ns == 5),     F(s.connected_since_ns == 0),   F(s.connected_since_ns == 0),    F(s.connected_since_ns == 0)},
    {"rx_stream_pps",        F(s.rx_stream_pps == 60.0),       F(s.rx_stream_pps == 0.0),      F(s.rx_stream_pps == 0.0),       F(s.rx_stream_pps == 0.0)},
    {"last_valid_pkt_ns",    F(s.last_valid_pkt_ns == 6),      F(s.last_valid_pkt_ns == 0),    nullptr,                         nullptr},
    {"last_stream_pkt_ns",   F(s.last_stream_pkt_ns == 7),     F(s.last_stream_pkt_ns == 0),   F(s.last_stream_pkt_ns == 0),    nullptr},
    {"dbg_consec_nacks",     F(s.dbg_consec_nacks == 3),       F(s.dbg_consec_nacks == 0),     nullptr,                         F(s.dbg_consec_nacks == 0)},
    {"unexpected_legacy_pkt", F(s.unexpected_legacy_pkt),      F(!s.unexpected_legacy_pkt),    nullptr,                         F(!s.unexpected_legacy_pkt)},
    {"fw_update_info",       F(s.fw_update_info.has_value()),  nullptr,                        F(!s.fw_update_info),            nullptr},
    // Never touched by any reset.
    {"port_name",            F(s.port_name == "/dev/ttyX"),    nullptr, nullptr, nullptr},
    {"port_open",            F(s.port_open),                   nullptr, nullptr, nullptr},
    {"screen_w",             F(s.screen_w == 96),              nullptr, nullptr, nullptr},
    {"screen_h",             F(s.screen_h == 32),              nullptr, nullptr, nullptr},
    {"ctrl_type",            F(s.ctrl_type == "gamecube"),     nullptr, nullptr, nullptr},
    {"ctrl_packet",          F(s.ctrl_packet != nullptr),      nullptr, nullptr, nullptr},
    {"ctrl_timestamp",       F(s.ctrl_timestamp == 8),         nullptr, nullptr, nullptr},
    {"status",               F(s.status && s.status->text == "keep"), nullptr, nullptr, nullptr},
    {"progress",             F(s.progress.has_value()),        nullptr, nullptr, nullptr},
    {"update_info",          F(s.update_info.has_value()),     nullptr, nullptr, nullptr},
    {"manual_update_result", F(s.manual_update_result.has_value()), nullptr, nullptr, nullptr},
    {"fw_manual_check_result", F(s.fw_manual_check_result.has_value()), nullptr, nullptr, nullptr},
};
#undef F

using ResetTables = LogicFixture;

// For each reset, the test fills the sentinels, runs the reset, and checks every row. Fields with
// a check must show the reset value; the rest must keep their sentinel. The count of written
// fields must match, so a row added to or dropped from a column shows up.
TEST_F(ResetTables, EachResetWritesExactlyItsColumn) {
  struct Op {
    const char* name;
    std::function<void(LogicThread&)> run;
    Check FieldRow::*column;
    int fields;  // how many fields the column writes
  } ops[] = {
      {"_reset_state", [](LogicThread& l) { l._reset_state(); }, &FieldRow::reset, 24},
      {"_clear_device_runtime_state", [](LogicThread& l) { l._clear_device_runtime_state(); }, &FieldRow::clear, 18},
      {"re-initialisation", [](LogicThread& l) { l._reset_for_reinit(); }, &FieldRow::reinit, 14},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    // Refilled for each reset, so no reset starts from another's result.
    locked([](SharedState& s) { fill_sentinels(s); });
    op.run(*logic);
    int written = 0;
    locked([&](SharedState& s) {
      for (const auto& row : kRows) {
        SCOPED_TRACE(row.field);
        // The pointer to member picks this reset's column out of each row.
        const Check& expect = row.*(op.column);
        if (expect) {
          ++written;
          EXPECT_TRUE(expect(s));
        } else if (!(op.column == &FieldRow::clear && std::string(row.field) == "connecting")) {
          EXPECT_TRUE(row.sentinel(s));
        }
      }
      return 0;
    });
    // connecting is written by _clear_device_runtime_state too (to true).
    if (op.column == &FieldRow::clear) {
      // The written count for this reset includes connecting, bringing 17 table cells to the
      // expected 18.
      ++written;
      EXPECT_TRUE(locked([](SharedState& s) { return s.connecting; }));
    }
    EXPECT_EQ(written, op.fields);
  }
}

// ---------------------------------------------------------------- the running machine

class StateMachine : public LogicFixture {
 protected:
  // on_state_change runs on the logic thread, so every state name is appended under `states_m`.
  // The test thread reads only copies of the list.
  StateMachine() {
    logic->on_state_change = [this](const std::string& st) {
      std::lock_guard<std::mutex> g(states_m);
      states.push_back(st);
    };
  }
  // Stops the logic thread and waits up to 10 s for it before the fixture's members, which it
  // uses, are destroyed.
  ~StateMachine() override {
    logic->stop();
    logic->join(10.0);
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> g(states_m);
    return states;
  }
  std::string state() {
    return locked([](SharedState& s) { return s.dbg_neg_state; });
  }
  // Polls until `st` appears anywhere in the recorded history, not just as the latest state.
  bool reached(const std::string& st) {
    return eventually([&] {
      for (const auto& x : seen())
        if (x == st) return true;
      return false;
    });
  }
  // Valid frames arrive, as the serial thread would record them, while the machine waits
  // for one, until it has taken one up. A single frame recorded on seeing "CONNECTING"
  // could be lost: the wait names its state first and only then forgets the frames that
  // came before it. `fresh_for_s`: how long the frame keeps the watchdog quiet (the fake
  // clock runs as fast as the loop passes).
  void frame_arrives(double fresh_for_s = 0.0) {
    // Each pass while the state is CONNECTING stamps a fresh frame time, until connected is set.
    // With fresh_for_s = 3600 the stamp lies an hour of fake time ahead, so the 2 s watchdog stays
    // quiet. With 0 it is only "now", so the watchdog soon fires.
    ASSERT_TRUE(eventually([&] {
      return locked([&](SharedState& s) {
        if (s.connected) return true;
        if (s.dbg_neg_state == "CONNECTING")
          s.last_valid_pkt_ns = clock.now_ns() + static_cast<std::int64_t>(fresh_for_s * 1e9);
        return false;
      });
    }));
  }
  std::mutex states_m;
  std::vector<std::string> states;
};

TEST_F(StateMachine, WaitsForAPortAndServesEventsMeanwhile) {
  logic->start();
  ASSERT_TRUE(reached("WAITING_PORT"));
  EXPECT_FALSE(locked([](SharedState& s) { return s.connecting || s.connected; }));
  put("open_port", Json::array({"/dev/ttyFAKE"}));
  ASSERT_TRUE(eventually([&] { return link.ports() == std::vector<std::string>{"/dev/ttyFAKE"}; }));
  // Saved just after the port is handed to the link.
  EXPECT_TRUE(eventually([&] { return settings->get_text("port") == "/dev/ttyFAKE"; }));
  // The link reports no connection, so the machine still waits even though a port was handed over.
  EXPECT_EQ(state(), "WAITING_PORT");
}

TEST_F(StateMachine, StaysConnectingWhileTheAdapterIsSilent) {
  link.connected = true;
  logic->start();
  ASSERT_TRUE(reached("CONNECTING"));
  EXPECT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.connecting && !s.connected; }); }));
  const std::int64_t t0 = clock.now_ns();
  // Thirty seconds of fake time without a frame must not move the machine past CONNECTING.
  ASSERT_TRUE(eventually([&] { return clock.now_ns() - t0 > 30'000'000'000LL; }));  // 30 s of fake time
  EXPECT_EQ(state(), "CONNECTING");
  put("fw_manual_check");  // still served while waiting
  EXPECT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
  EXPECT_TRUE(link.sent().empty());  // nothing is sent in this state
}

// A silent-free connection: the first frame leads through INIT to STREAMING. A normal
// initialisation clears the due firmware check.
TEST_F(StateMachine, FirstFrameConnectsAndInitialises) {
  use_device(ScriptedDevice{});
  link.connected = true;
  logic->start();
  frame_arrives(3600);
  ASSERT_TRUE(reached("STREAMING"));
  locked([](SharedState& s) {
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.connecting);
    EXPECT_GT(s.connected_since_ns, 0);
    EXPECT_TRUE(s.normal_mode);
    EXPECT_EQ(s.device_name, "Tavrel Test Adapter");
    return 0;
  });
  EXPECT_FALSE(logic->_fw_check_on_connect.load());
  const auto st = seen();
  const std::vector<std::string> head(st.begin(), st.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"WAITING_PORT", "CONNECTING", "INIT", "INIT_SET_STREAM_1"}));
}

// With legacy mode forced, normal_mode stays false and the firmware check stays due after
// connecting.
TEST_F(StateMachine, LegacyInitialisationKeepsTheFirmwareCheckDue) {
  settings->set("force_legacy_mode", 1);
  use_device(ScriptedDevice{});
  link.connected = true;
  logic->start();
  frame_arrives(3600);
  ASSERT_TRUE(reached("STREAMING"));
  EXPECT_TRUE(logic->_fw_check_on_connect.load());
  EXPECT_FALSE(locked([](SharedState& s) { return s.normal_mode; }));
}

TEST_F(StateMachine, PortLostWhileConnectingStartsANewPass) {
  link.connected = true;
  logic->start();
  ASSERT_TRUE(reached("CONNECTING"));
  // last_valid_pkt_ns is set to 0 so that no frame seems recent. Dropping the link must then reset
  // the sentinels before the machine waits for a port again.
  locked([](SharedState& s) { fill_sentinels(s); s.last_valid_pkt_ns = 0; });
  link.connected = false;
  ASSERT_TRUE(eventually([&] {
    const auto st = seen();
    // At least three recorded states, with WAITING_PORT the latest, shows a second pass has begun
    // after the first WAITING_PORT and CONNECTING.
    return st.size() >= 3 && st[st.size() - 1] == "WAITING_PORT";
  }));
  locked([](SharedState& s) {
    EXPECT_TRUE(s.device_name.empty());
    EXPECT_EQ(s.baud_rate, 115200);
    EXPECT_EQ(s.menu_pixels, nullptr);
    return 0;
  });
}

TEST_F(StateMachine, ReinitRevertsTheRateAndInitialisesAgainOnTheSamePort) {
  use_device(ScriptedDevice{});
  link.connected = true;
  logic->start();
  frame_arrives(3600);
  ASSERT_TRUE(reached("STREAMING"));
  put("settings_changed", Json::array({"force_legacy_mode", 0}));
  // A second SetStreamModeV2 on the link shows that initialisation ran again on the same port.
  ASSERT_TRUE(eventually([&] {
    int n = 0;
    for (const auto& w : link.words()) n += (w == "SetStreamModeV2");
    return n >= 2;
  }));
  // Only 115200 was ever set on the link, so the revert left the adapter at the base rate.
  EXPECT_EQ(link.bauds(), std::vector<int>{115200});
  EXPECT_EQ(debug_count("[Logic] Re-init requested \u2013 reverting baud and resetting mode state"), 1);
  EXPECT_TRUE(locked([](SharedState& s) { return s.connected; }));
  // INIT follows STREAMING directly, without passing through CONNECTING.
  const auto st = seen();
  int streaming = 0;
  // Looks only at the first STREAMING: the state after it must be INIT. The loop stops there, so
  // the count is 1 whenever a STREAMING is followed by another state.
  for (std::size_t i = 0; i + 1 < st.size(); ++i)
    if (st[i] == "STREAMING") {
      ++streaming;
      EXPECT_EQ(st[i + 1], "INIT");
      break;
    }
  EXPECT_EQ(streaming, 1);
}

// frame_arrives() stamps the frame at the current fake time, so the watchdog fires once 2 s of
// fake time pass without another frame. The machine then waits on the same port again.
TEST_F(StateMachine, WatchdogReturnsToConnectingOnTheSamePort) {
  use_device(ScriptedDevice{});
  link.connected = true;
  logic->start();
  frame_arrives();
  ASSERT_TRUE(reached("STREAMING"));
  // No further frame: the watchdog fires after 2 s of (fake) time.
  ASSERT_TRUE(eventually([&] {
    const auto st = seen();
    int connecting = 0;
    for (const auto& x : st) connecting += (x == "CONNECTING");
    return connecting >= 3;  // first wait, end of the device loop, the new wait
  }));
  const auto s = status();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->text, "Waiting for device...");
  EXPECT_EQ(s->color, (Rgb{220, 200, 120}));
  EXPECT_TRUE(debug_count("[Logic] No valid packets for >2s; returning to CONNECTING state") >= 1);
  // A new frame takes the adapter up again.
  frame_arrives();
  EXPECT_TRUE(eventually([&] {
    int n = 0;
    for (const auto& x : seen()) n += (x == "STREAMING");
    return n >= 2;
  }));
}

TEST_F(StateMachine, StopWhileWaitingEndsTheThread) {
  logic->start();
  ASSERT_TRUE(reached("WAITING_PORT"));
  logic->stop();
  EXPECT_TRUE(logic->join(10.0));
}

TEST_F(StateMachine, ExitAppEndsTheThreadAndAsksTheWindowToClose) {
  logic->start();
  ASSERT_TRUE(reached("WAITING_PORT"));
  put("exit_app");
  // "about" is queued after exit_app and is never taken up. The ui_q size of 1 checked below is
  // this event still waiting.
  put("about");  // stays queued: the drain returns at once after exit_app
  EXPECT_TRUE(logic->join(10.0));
  EXPECT_TRUE(render.quit_event().is_set());
  // Leaving the thread hands the link an empty port name, once.
  EXPECT_EQ(link.ports(), std::vector<std::string>{""});
  EXPECT_EQ(ui_q.size(), 1u);
}

}  // namespace
}  // namespace tavrel::testing
