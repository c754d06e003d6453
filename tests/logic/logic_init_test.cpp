// The initialisation sequence against a scripted adapter: what is sent, what is stored,
// and how refusals, silence and malformed answers are handled.

#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

// Fixture helpers drive the initialisation sequence against a scripted adapter, then inspect what
// was sent over the link and the debug lines the logic layer wrote.
class InitSequence : public LogicFixture {
 protected:
  // Installs the scripted device and calls the sequence directly on the calling thread, returning
  // its success flag unchanged.
  bool run_init(const ScriptedDevice& d) {
    use_device(d);
    return logic->_run_init_sequence();
  }
  // Counts exact matches among all words sent so far; for example, three unanswered
  // SetStreamModeV1 tries give 3.
  int sent_count(const std::string& word) {
    int n = 0;
    for (const auto& w : link.words()) n += (w == word);
    return n;
  }
  // Keeps only lines starting with "[Logic]", so output from other prefixes cannot upset the exact
  // list comparisons below.
  std::vector<std::string> logic_lines() {
    std::vector<std::string> out;
    for (const auto& l : debug())
      if (l.starts_with("[Logic]")) out.push_back(l);
    return out;
  }
};

// The default scripted device answers everything: exactly eleven words go out in a fixed order,
// none with parameters, and every answer lands in the shared state and in one debug line.
TEST_F(InitSequence, HealthyAdapterInOrder) {
  EXPECT_TRUE(run_init(ScriptedDevice{}));
  EXPECT_EQ(link.words(), (std::vector<std::string>{"SetStreamModeV2", "GetDevice", "GetVersion", "GetOutputTypes",
                                                    "GetInputTypes", "GetScreenWidth", "GetScreenHeight", "HasMenu",
                                                    "HasVirtualPak", "HasN64Pak", "GetMenuCombo"}));
  for (const auto& c : link.sent()) EXPECT_TRUE(c.params.empty());
  locked([](SharedState& s) {
    EXPECT_TRUE(s.normal_mode);
    EXPECT_TRUE(s.device_supports_cmds);
    EXPECT_EQ(s.device_name, "Tavrel Test Adapter");
    EXPECT_EQ(s.device_version, "1.10.0");
    EXPECT_EQ(s.output_types, "N64:1,GC:1");
    EXPECT_EQ(s.input_types, "N64:1,GC:1,WCC:1");
    EXPECT_TRUE(s.cap_has_menu);
    EXPECT_TRUE(s.cap_has_vpak);
    EXPECT_FALSE(s.cap_has_n64pak);
    EXPECT_TRUE(s.cap_has_menu_combo);
    EXPECT_NE(s.menu_combo, nullptr);
    if (s.menu_combo) {
      EXPECT_EQ(*s.menu_combo, (MenuCombo{{"GC", {"Start", "Z"}}, {"N64", {"Start", "Z"}}}));
    }
    // After a full run the negotiation state is still INIT_GET_DEVICE; the later queries do not
    // change it.
    EXPECT_EQ(s.dbg_neg_state, "INIT_GET_DEVICE");
    // The lambda returns a value because locked hands its result back; the 0 is ignored.
    return 0;
  });
  EXPECT_EQ(logic_lines(), (std::vector<std::string>{
                               "[Logic] SetStreamModeV2 ACK \u2013 entering V2 stream mode",
                               "[Logic] Device: Tavrel Test Adapter",
                               "[Logic] Version: 1.10.0",
                               "[Logic] Output types: N64:1,GC:1",
                               "[Logic] Input types: N64:1,GC:1,WCC:1",
                               "[Logic] HasMenu: True",
                               "[Logic] HasVirtualPak: True",
                               "[Logic] HasN64Pak: False",
                               "[Logic] GetMenuCombo: {\"GC\":[\"Start\",\"Z\"],\"N64\":[\"Start\",\"Z\"]}",
                           }));
}

// With legacy mode forced, the first V1 request is met with silence and the second is
// acknowledged. No query follows, the sequence still reports false, and neither command flag is
// set.
TEST_F(InitSequence, LegacyModeAcknowledgedOnTheSecondTry) {
  settings->set("force_legacy_mode", 1);
  int tries = 0;
  link.set_responder([&](const SentCommand& c) -> std::optional<Bytes> {
    // Only V1 requests advance tries, so the acknowledgement answers exactly the second of them.
    if (c.word == "SetStreamModeV1" && ++tries == 2) return bytes_of("OK:SetStreamModeV1");
    // Returning no value models silence for that command.
    return std::nullopt;
  });
  EXPECT_FALSE(logic->_run_init_sequence());
  EXPECT_EQ(link.words(), (std::vector<std::string>{"SetStreamModeV1", "SetStreamModeV1"}));
  EXPECT_EQ(logic_lines(), std::vector<std::string>{"[Logic] SetStreamModeV1 ACK \u2013 device acknowledged legacy mode"});
  EXPECT_FALSE(locked([](SharedState& s) { return s.normal_mode || s.device_supports_cmds; }));
}

// A V1 request that is never answered is tried three times and nothing else is sent; no "[Logic]"
// line is written for it.
TEST_F(InitSequence, LegacyModeNeverAcknowledged) {
  settings->set("force_legacy_mode", 1);
  ScriptedDevice d;
  d.answers["SetStreamModeV1"] = std::nullopt;
  EXPECT_FALSE(run_init(d));
  EXPECT_EQ(sent_count("SetStreamModeV1"), 3);
  EXPECT_EQ(link.sent().size(), 3u);
  EXPECT_TRUE(logic_lines().empty());
}

// An unanswered V2 request is sent three times, then the sequence gives up, writes the fallback
// line, and leaves the negotiation state at INIT_SET_STREAM_3.
TEST_F(InitSequence, V2NeverAcknowledgedFallsBackAfterThreeTries) {
  std::vector<std::int64_t> times;
  link.set_responder([&](const SentCommand&) -> std::optional<Bytes> {
    // Each send is stamped with the test clock, so the gaps between tries can be measured.
    times.push_back(clock.now_ns());
    return std::nullopt;
  });
  EXPECT_FALSE(logic->_run_init_sequence());
  EXPECT_EQ(link.words(), (std::vector<std::string>{"SetStreamModeV2", "SetStreamModeV2", "SetStreamModeV2"}));
  ASSERT_EQ(times.size(), 3u);
  // 300'000'000 ns is 300 ms; each retry waits at least that long after the previous one.
  EXPECT_GE(times[1] - times[0], 300'000'000);
  EXPECT_GE(times[2] - times[1], 300'000'000);
  EXPECT_EQ(logic_lines(), std::vector<std::string>{"[Logic] SetStreamModeV2 timed out \u2013 falling back to legacy mode"});
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_neg_state; }), "INIT_SET_STREAM_3");
}

// Only the stream mode is acknowledged. Silent text and size queries keep their old values, silent
// yes/no queries clear their flags, and the sequence still succeeds with commands marked as
// supported.
TEST_F(InitSequence, EveryQueryUnansweredKeepsTheFields) {
  locked([](SharedState& s) {
    s.device_name = "old";
    s.device_version = "v0";
    s.output_types = "GC:1";
    s.input_types = "GC:1";
    s.screen_w = 100;
    s.screen_h = 50;
    s.cap_has_menu = s.cap_has_vpak = s.cap_has_n64pak = true;
    return 0;
  });
  link.set_responder([](const SentCommand& c) -> std::optional<Bytes> {
    if (c.word == "SetStreamModeV2") return bytes_of("OK:SetStreamModeV2");
    return std::nullopt;
  });
  EXPECT_TRUE(logic->_run_init_sequence());
  // HasMenu went unanswered and so reads as false; the menu combination is therefore never
  // requested.
  EXPECT_EQ(sent_count("GetMenuCombo"), 0);
  locked([](SharedState& s) {
    EXPECT_EQ(s.device_name, "old");
    EXPECT_EQ(s.device_version, "v0");
    EXPECT_EQ(s.output_types, "GC:1");
    EXPECT_EQ(s.input_types, "GC:1");
    EXPECT_EQ(s.screen_w, 100);
    EXPECT_EQ(s.screen_h, 50);
    EXPECT_FALSE(s.cap_has_menu || s.cap_has_vpak || s.cap_has_n64pak);
    EXPECT_TRUE(s.device_supports_cmds);
    return 0;
  });
}

// Answers to one query, and what they leave in the shared state.
struct AnswerCase {
  // Label that SCOPED_TRACE shows when a check fails.
  const char* name;
  // The one command whose answer is overridden; every other command gets the scripted device's
  // default answer.
  const char* word;
  std::optional<std::string> answer;  // no value: silence
  // Called with the lock held, after the sequence has run.
  std::function<void(const SharedState&)> check;
};

// Baselines are set by AnswersOfOneQuery: width 77, name "old", types "OLD:1". A width is kept
// only as a positive whole number with optional blanks and a leading "+", so "96.5", "0", "-5",
// "4096", an overflowing number and invalid UTF-8 all leave 77. Type lists are upper-cased,
// default to ":1", and become empty when they hold no token. Names are trimmed and bad bytes
// become U+FFFD.
const AnswerCase kAnswers[] = {
    {"width with blanks", "GetScreenWidth", " 96 \r\n", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 96); }},
    {"width with sign", "GetScreenWidth", "+100", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 100); }},
    {"width with fraction", "GetScreenWidth", "96.5", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width empty", "GetScreenWidth", "", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width refused", "GetScreenWidth", "?:GetScreenWidth", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width too large", "GetScreenWidth", "4096", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width zero", "GetScreenWidth", "0", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width negative", "GetScreenWidth", "-5", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width overflow", "GetScreenWidth", "99999999999999999999", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"width invalid utf-8", "GetScreenWidth", "9\xff", [](const SharedState& s) { EXPECT_EQ(s.screen_w, 77); }},
    {"height", "GetScreenHeight", "48", [](const SharedState& s) { EXPECT_EQ(s.screen_h, 48); }},
    {"output types normalised", "GetOutputTypes", "n64, gc:2", [](const SharedState& s) { EXPECT_EQ(s.output_types, "N64:1,GC:2"); }},
    {"output types without a token", "GetOutputTypes", ",,", [](const SharedState& s) { EXPECT_EQ(s.output_types, ""); }},
    {"output types refused", "GetOutputTypes", "NR:GetOutputTypes", [](const SharedState& s) { EXPECT_EQ(s.output_types, "OLD:1"); }},
    {"input types refused", "GetInputTypes", "?:GetInputTypes", [](const SharedState& s) { EXPECT_EQ(s.input_types, "OLD:1"); }},
    {"device name refused", "GetDevice", "?:GetDevice", [](const SharedState& s) { EXPECT_EQ(s.device_name, "old"); }},
    {"device name with bad bytes", "GetDevice", " Ada\xffpter\n", [](const SharedState& s) { EXPECT_EQ(s.device_name, "Ada\xEF\xBF\xBDpter"); }},
    {"device name empty", "GetDevice", "", [](const SharedState& s) { EXPECT_EQ(s.device_name, ""); }},
    {"version refused", "GetVersion", "NR:GetVersion", [](const SharedState& s) { EXPECT_EQ(s.device_version, "v0"); }},
    {"menu refused", "HasMenu", "?:HasMenu", [](const SharedState& s) {
       // A refused HasMenu reads as false, just like a silent one.
       EXPECT_FALSE(s.cap_has_menu);
       EXPECT_TRUE(s.cap_has_menu_combo);  // untouched: the combination is not asked for
       EXPECT_EQ(s.menu_combo, nullptr);
     }},
    {"menu answered with another text", "HasMenu", "OK:HasMenuX", [](const SharedState& s) { EXPECT_FALSE(s.cap_has_menu); }},
    {"vpak silent", "HasVirtualPak", std::nullopt, [](const SharedState& s) { EXPECT_FALSE(s.cap_has_vpak); }},
    {"combo empty", "GetMenuCombo", "", [](const SharedState& s) {
       // An empty combination answer clears the capability and stores no combination.
       EXPECT_FALSE(s.cap_has_menu_combo);
       EXPECT_EQ(s.menu_combo, nullptr);
     }},
    {"combo with one empty list", "GetMenuCombo", "GC:", [](const SharedState& s) {
       // "GC:" is accepted as a key with an empty button list, so the capability stays set.
       EXPECT_TRUE(s.cap_has_menu_combo);
       // ASSERT leaves the lambda before the null pointer could be dereferenced.
       ASSERT_NE(s.menu_combo, nullptr);
       EXPECT_EQ(*s.menu_combo, (MenuCombo{{"GC", {}}}));
     }},
    {"combo refused", "GetMenuCombo", "?:GetMenuCombo", [](const SharedState& s) { EXPECT_FALSE(s.cap_has_menu_combo); }},
    {"combo silent", "GetMenuCombo", std::nullopt, [](const SharedState& s) { EXPECT_FALSE(s.cap_has_menu_combo); }},
    {"combo invalid utf-8", "GetMenuCombo", "GC:\xff", [](const SharedState& s) { EXPECT_FALSE(s.cap_has_menu_combo); }},
};

// The shared state persists across loop passes, so each case starts from the same baseline before
// its single override is applied.
TEST_F(InitSequence, AnswersOfOneQuery) {
  for (const auto& c : kAnswers) {
    SCOPED_TRACE(c.name);
    locked([](SharedState& s) {
      s.device_name = "old";
      s.device_version = "v0";
      s.output_types = "OLD:1";
      s.input_types = "OLD:1";
      s.screen_w = 77;
      s.screen_h = 33;
      // Starting from true lets the cases show whether the combo answer cleared the flag.
      s.cap_has_menu_combo = true;
      // Clears any combination stored by the previous case, so it cannot pass for this one.
      s.menu_combo.reset();
      return 0;
    });
    ScriptedDevice d;
    d.answers[c.word] = c.answer;
    EXPECT_TRUE(run_init(d));
    locked([&](SharedState& s) {
      c.check(s);
      return 0;
    });
    // Drops the words sent in this pass so they do not pile up across cases.
    link.clear_sent();
  }
}

// A refused GetDevice leaves the consecutive-NACK counter at 4, while a fully answered run sets it
// to 0.
TEST_F(InitSequence, RefusedDeviceNameDoesNotClearTheNackCount) {
  // The lambda returns the assigned value, 4; the test ignores it.
  locked([](SharedState& s) { return s.dbg_consec_nacks = 4; });
  ScriptedDevice d;
  d.answers["GetDevice"] = "?:GetDevice";
  EXPECT_TRUE(run_init(d));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_consec_nacks; }), 4);
  EXPECT_TRUE(run_init(ScriptedDevice{}));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_consec_nacks; }), 0);
}

// Each combination answer yields its own debug line exactly once. A refusal is reported with type
// 1 and a bytes-style payload, both empty text and "GC:a" give a parse error, and the invalid byte
// is shown escaped.
TEST_F(InitSequence, MenuComboDebugLines) {
  const struct {
    std::optional<std::string> answer;
    std::string line;
  } cases[] = {
      {std::nullopt, "[Logic] GetMenuCombo: no response (timeout)"},
      {"?:GetMenuCombo", "[Logic] GetMenuCombo: NACK/invalid resp type=1 payload=b'?:GetMenuCombo'"},
      {"", "[Logic] GetMenuCombo: parse error"},
      {"GC:a", "[Logic] GetMenuCombo: parse error"},
      {"GC:\xff", "[Logic] GetMenuCombo error: invalid UTF-8 in b'GC:\\xff'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptedDevice d;
    d.answers["GetMenuCombo"] = c.answer;
    {
      // Cleared under debug_m, the mutex guarding debug_lines, so each case counts only its own
      // lines.
      std::lock_guard<std::mutex> g(debug_m);
      debug_lines.clear();
    }
    // The result is ignored; only the debug output is checked.
    run_init(d);
    EXPECT_EQ(debug_count(c.line), 1);
  }
}

// ",," is stored as an empty list, but the debug line still shows the text exactly as received.
TEST_F(InitSequence, TypeListDebugLineShowsTheTextWhenNothingIsLeft) {
  ScriptedDevice d;
  d.answers["GetOutputTypes"] = ",,";
  run_init(d);
  EXPECT_EQ(debug_count("[Logic] Output types: ,,"), 1);
}

}  // namespace
}  // namespace tavrel::testing
