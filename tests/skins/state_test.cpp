// Controller reports of every type onto skin elements: the input-name layouts, the
// neutral reports, stick and trigger values, aliases, counters and validity rules.

#include <set>
#include <thread>

#include "link/protocol.h"
#include "skin_fixture.h"

namespace tavrel::test {
namespace {

using namespace skins;

// The button names the layout rows below expect, plus the "-" and "+" spellings that classic
// entries 51 and 53 also press; DigitalInputLayouts gives every name its own button so each set
// bit shows exactly which names follow it.
const char* const ALL_BUTTON_NAMES[] = {"a",   "b",     "select", "start", "up",    "down", "left", "right",
                                        "x",   "y",     "l",      "r",     "z",     "cup",  "cdown", "cleft",
                                        "cright", "minus", "plus", "home", "zl",   "zr",   "-",    "+"};

// Each test builds skins of a given type from XML text, each in its own subfolder of one temporary
// folder, all drawing on the two images written in SetUp.
class SkinState : public ::testing::Test {
 protected:
  void SetUp() override {
    // An 8 by 8 background shared by every skin made here, and a 2 by 2 image used for every
    // element, so element sizes never matter to these tests.
    write_png(dir.path() / "bg.png", 8, 8, {0, 0, 0, 255});
    write_png(dir.path() / "b.png", 2, 2, {255, 0, 0, 255});
  }
  // Writes the skin into a fresh folder s1, s2, … so two skins in one test never overwrite each
  // other's file; the background path climbs one folder because of that. EXPECT rather than
  // ASSERT, since a gtest ASSERT cannot sit in a function that returns a value.
  std::unique_ptr<Skin> make(const std::string& type, const std::string& body) {
    // The counter is raised before use, so the first folder is s1.
    std::string name(1, 's');
    name += std::to_string(++count);
    const fs::path folder = dir.path() / name;
    write_text(folder / "skin.xml", "<skin name=\"T\" type=\"" + type +
                                        "\"><background name=\"A\" image=\"../bg.png\"/>" + body + "</skin>");
    auto s = std::make_unique<Skin>((folder / "skin.xml").string(), dir.str());
    EXPECT_TRUE(s->success);
    return s;
  }
  // A button at the origin; the name is escaped so odd names such as " Start " or "+" reach the
  // skin file as written.
  static std::string button(const std::string& name) {
    return "<button name=\"" + xml_escape(name) + "\" image=\"../b.png\" x=\"0\" y=\"0\"/>";
  }
  // Same shape for any element kind; `extra` carries attributes such as direction or from.
  static std::string element(const std::string& kind, const std::string& name, const std::string& extra = "") {
    return "<" + kind + " name=\"" + xml_escape(name) + "\" image=\"../b.png\" x=\"0\" y=\"0\" " + extra + "/>";
  }
  // The threshold attribute is written only when given, so an empty threshold tests a counter with
  // none at all.
  static std::string counter(const std::string& name, const std::string& threshold = "") {
    return "<counter name=\"" + xml_escape(name) + "\" x=\"0\" y=\"0\"" +
           (threshold.empty() ? "" : " threshold=\"" + threshold + "\"") + "/>";
  }
  // Names of the buttons whose value is '1', the pressed state parsePacket leaves behind.
  static std::set<std::string> pressed(const Skin& s) {
    std::set<std::string> out;
    for (const auto& b : s.buttons) {
      if (b.value == '1') out.insert(b.name);
    }
    return out;
  }
  // The neutral report as a bit list, most significant bit first, with '1' and '\0' as bits_of
  // makes them.
  static CtrlBits neutral_bits(const std::string& type) { return bits_of(neutral_report(type)); }

  TempDir dir;
  int count = 0;
};

// For each known type the bit count is eight times the neutral report's byte count; an unknown
// type gives zero bits and an empty report.
TEST_F(SkinState, ReportLengthsAndNeutralReports) {
  struct Case {
    const char* type;
    std::size_t bits;
    std::vector<std::uint8_t> neutral;
  };
  const Case cases[] = {
      {"nes", 8, {0x00}},
      {"snes", 16, {0x00, 0x00}},
      {"n64", 32, {0, 0, 0, 0}},
      {"gamecube", 64, {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"classiccontroller", 64, {0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {"xbox", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ctrl_report_bits(c.type), c.bits) << c.type;
    EXPECT_EQ(neutral_report(c.type), c.neutral) << c.type;
  }
}

// Every digital input of every type: set its one bit over the neutral report and see
// exactly the buttons bound to it (and its aliases) pressed.
TEST_F(SkinState, DigitalInputLayouts) {
  // `entry` is the bit index in the report, the same index parsePacket reads.
  struct Row {
    int entry;
    std::set<std::string> pressed;
  };
  struct Case {
    const char* type;
    std::vector<Row> rows;
  };
  // Classic digital inputs sit in entries 48 to 63, bytes 6 and 7, after its stick and trigger
  // bytes. The gamecube neutral report has 0x80 in byte 1, which sets entry 8, so entry 8 must
  // press nothing for the neutral check to pass.
  const std::vector<Case> cases = {
      {"nes", {{0, {"a"}}, {1, {"b"}}, {2, {"select"}}, {3, {"start"}}, {4, {"up"}}, {5, {"down"}}, {6, {"left"}},
               {7, {"right"}}}},
      {"snes", {{0, {"b"}}, {1, {"y"}}, {2, {"select"}}, {3, {"start"}}, {4, {"up"}}, {5, {"down"}}, {6, {"left"}},
                {7, {"right"}}, {8, {"a"}}, {9, {"x"}}, {10, {"l"}}, {11, {"r"}}, {12, {}}, {13, {}}, {14, {}},
                {15, {}}}},
      {"n64", {{0, {"a"}}, {1, {"b"}}, {2, {"z"}}, {3, {"start"}}, {4, {"up"}}, {5, {"down"}}, {6, {"left"}},
               {7, {"right"}}, {8, {}}, {9, {}}, {10, {"l"}}, {11, {"r"}}, {12, {"cup"}}, {13, {"cdown"}},
               {14, {"cleft"}}, {15, {"cright"}}}},
      {"gamecube", {{0, {}}, {1, {}}, {2, {}}, {3, {"start"}}, {4, {"y"}}, {5, {"x"}}, {6, {"b"}}, {7, {"a"}},
                    {8, {}}, {9, {"l"}}, {10, {"r"}}, {11, {"z"}}, {12, {"up"}}, {13, {"down"}}, {14, {"right"}},
                    {15, {"left"}}}},
      {"classiccontroller", {{48, {"right"}}, {49, {"down"}}, {50, {"l"}}, {51, {"minus", "-", "select"}},
                             {52, {"home"}}, {53, {"plus", "+", "start"}}, {54, {"r"}}, {55, {}},
                             {56, {"zl"}}, {57, {"b"}}, {58, {"y"}}, {59, {"a"}}, {60, {"x"}}, {61, {"zr"}},
                             {62, {"left"}}, {63, {"up"}}}},
  };
  std::string body;
  for (const char* n : ALL_BUTTON_NAMES) body += button(n);
  body += button(" Start ");  // normalised names match
  // One skin per type holds every button, so a row also proves that no other name is pressed.
  for (const auto& c : cases) {
    auto s = make(c.type, body);
    s->parsePacket(neutral_bits(c.type));
    EXPECT_TRUE(pressed(*s).empty()) << c.type << ": the neutral report presses nothing";
    for (const auto& row : c.rows) {
      // Each row starts again from the neutral report, so the previous row's bit is cleared and
      // just one bit differs from neutral.
      CtrlBits bits = neutral_bits(c.type);
      bits[static_cast<std::size_t>(row.entry)] = '1';
      s->parsePacket(bits);
      std::set<std::string> want = row.pressed;
      // The spaced name is expected wherever "start" is.
      if (want.count("start")) want.insert(" Start ");
      EXPECT_EQ(pressed(*s), want) << c.type << " entry " << row.entry;
    }
  }
}

// SNES entry 2 presses "select" only; the minus spellings that classic ties to select stay up
// here.
TEST_F(SkinState, SnesSelectIsNotMinus) {
  auto s = make("snes", button("select") + button("minus") + button("-"));
  CtrlBits bits = neutral_bits("snes");
  bits[2] = '1';
  s->parsePacket(bits);
  EXPECT_EQ(pressed(*s), std::set<std::string>{"select"});
}

// Sticks and range buttons on the same axis names must read the same value from the same bytes.
TEST_F(SkinState, StickAndTriggerBytes) {
  struct Case {
    const char* type;
    std::string xname, yname;
    int xbyte, ybyte;  // byte index in the report
    std::vector<std::pair<std::uint8_t, int>> values;
  };
  // N64 stick bytes read as signed bytes: 0x80 gives -128 and 0xFF gives -1.
  const std::vector<std::pair<std::uint8_t, int>> n64 = {{0x7F, 127}, {0x80, -128}, {0xFF, -1}, {0x00, 0}};
  // The other types centre on 0x80, value = byte - 128: 0x00 gives -128, 0x7F gives -1, 0xFF gives
  // 127.
  const std::vector<std::pair<std::uint8_t, int>> centred = {{0x00, -128}, {0x80, 0}, {0xFF, 127}, {0x7F, -1}};
  // Classic interleaves its sticks: left x in byte 0 and y in byte 2, right x in byte 1 and y in
  // byte 3.
  const Case cases[] = {
      {"n64", "stick_x", "stick_y", 2, 3, n64},
      {"gamecube", "lstick_x", "lstick_y", 2, 3, centred},
      {"gamecube", "cstick_x", "cstick_y", 4, 5, centred},
      {"classiccontroller", "lstick_x", "lstick_y", 0, 2, centred},
      {"classiccontroller", "rstick_x", "rstick_y", 1, 3, centred},
  };
  for (const auto& c : cases) {
    auto s = make(c.type, "<stick xname=\"" + c.xname + "\" yname=\"" + c.yname +
                              "\" image=\"../b.png\" x=\"0\" y=\"0\" xrange=\"1\" yrange=\"1\"/>" +
                              element("rangebutton", c.xname) + element("rangebutton", c.yname));
    for (const auto& [byte, value] : c.values) {
      Bytes report = neutral_report(c.type);
      // x and y get the same byte, so both values must come out equal.
      report[static_cast<std::size_t>(c.xbyte)] = byte;
      report[static_cast<std::size_t>(c.ybyte)] = byte;
      s->parsePacket(bits_of(report));
      SCOPED_TRACE(std::string(c.type) + " " + c.xname + " byte " + std::to_string(byte));
      EXPECT_EQ(s->sticks[0].xvalue, value);
      EXPECT_EQ(s->sticks[0].yvalue, value);
      if (std::string(c.type) != "n64") {
        EXPECT_EQ(s->rangebuttons[0].value, value);
        EXPECT_EQ(s->rangebuttons[1].value, value);
      } else {
        EXPECT_EQ(s->rangebuttons[0].value, 0);  // n64 range buttons are never addressed
      }
    }
  }
}

// Eight trigger spellings, each given an analog bar and a range button, and a digital "l" button
// beside them.
TEST_F(SkinState, TriggersAndTriggerAliases) {
  const std::string names[] = {"l", "trig_l", "l_trig", "trig-l", "l-trig", "TRIG_L", "r", "trig_r"};
  std::string body = button("l");
  for (const auto& n : names) body += element("analog", n, "direction=\"up\"") + element("rangebutton", n, "from=\"1\"");
  struct Case {
    const char* type;
    int trig_l_byte, trig_r_byte;
    std::vector<int> l_followers;  // indexes into names following the left trigger
    std::vector<int> r_followers;
  };
  // On classic all six left spellings, upper case included, follow byte 4; on gamecube only
  // "trig_l" and "TRIG_L" follow byte 6, and only "trig_r" follows byte 7. The levels 200 and 90
  // differ so a bar on the wrong trigger shows.
  const Case cases[] = {
      {"classiccontroller", 4, 5, {0, 1, 2, 3, 4, 5}, {6, 7}},
      {"gamecube", 6, 7, {1, 5}, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto s = make(c.type, body);
    Bytes report = neutral_report(c.type);
    report[static_cast<std::size_t>(c.trig_l_byte)] = 200;
    report[static_cast<std::size_t>(c.trig_r_byte)] = 90;
    s->parsePacket(bits_of(report));
    for (int i = 0; i < 8; ++i) {
      int want = 0;
      if (std::find(c.l_followers.begin(), c.l_followers.end(), i) != c.l_followers.end()) want = 200;
      if (std::find(c.r_followers.begin(), c.r_followers.end(), i) != c.r_followers.end()) want = 90;
      EXPECT_EQ(s->analogs[static_cast<std::size_t>(i)].value, want) << names[i];
      EXPECT_EQ(s->rangebuttons[static_cast<std::size_t>(i)].value, want) << names[i];
    }
    // A left trigger at 200 must not press the digital "l" button.
    EXPECT_TRUE(pressed(*s).empty()) << "the trigger level is not the digital L button";
  }
}

// A "+" bar fills only for positive stick values and a "-" bar only for negative ones; the other
// side leaves it at 0.
TEST_F(SkinState, StickHalvesOnAnalogBars) {
  struct Case {
    const char* type;
    const char* bar;
    int byte_index;
    std::vector<std::pair<std::uint8_t, int>> fills;  // report byte -> bar value
  };
  // N64 bars are full at 80 and half at 40, the centred types full at 100 and half at 50; 0xF0 is
  // -16 on n64, so the "+" bar stays empty.
  const Case cases[] = {
      {"n64", "stick_x+", 2, {{80, 255}, {90, 255}, {40, 127}, {0xF0, 0}}},
      {"n64", "stick_x-", 2, {{0xB0, 255}, {80, 0}}},  // 0xB0 is -80
      {"gamecube", "lstick_x+", 2, {{128 + 100, 255}, {128 + 50, 127}, {128 - 50, 0}}},
      {"gamecube", "LSTICK_X +", 2, {{128 + 100, 255}}},
      {"gamecube", "cstick_y-", 5, {{128 - 50, 127}, {128 + 50, 0}}},
      {"classiccontroller", "rstick_y+", 3, {{128 + 100, 255}}},
  };
  for (const auto& c : cases) {
    auto s = make(c.type, element("analog", c.bar, "direction=\"right\""));
    for (const auto& [byte, fill] : c.fills) {
      Bytes report = neutral_report(c.type);
      report[static_cast<std::size_t>(c.byte_index)] = byte;
      s->parsePacket(bits_of(report));
      EXPECT_EQ(s->analogs[0].value, fill) << c.type << " " << c.bar << " byte " << int(byte);
    }
  }
}

TEST_F(SkinState, CountersOnButtonsTriggersAndSticks) {
  struct Step {
    // One step is one report, built from the neutral report with these three inputs laid over it.
    int l_bit;       // digital L (classic entry 50 / gamecube entry 9)
    int trigger;     // left trigger byte
    int stick_x;     // main stick x, centred value
  };
  struct Case {
    const char* type;
    std::string counter_name, threshold;
    std::vector<std::pair<Step, int>> steps;  // after each report, the count
  };
  const std::vector<Case> cases = {
      // classic "l": digital bit and trigger level count as one press.
      {"classiccontroller", "l", "128",
       {{{1, 0, 0}, 1}, {{1, 200, 0}, 1}, {{0, 200, 0}, 1}, {{0, 0, 0}, 1}, {{0, 200, 0}, 2},
        // Buttons are applied before triggers: the release of the trigger comes after
        // the new digital press in the same report, so that press is not counted.
        {{1, 0, 0}, 2}, {{0, 0, 0}, 2}, {{1, 0, 0}, 3}}},
      // gamecube "l" with a threshold: only the digital bit counts.
      {"gamecube", "l", "128", {{{0, 200, 0}, 0}, {{1, 200, 0}, 1}, {{0, 0, 0}, 1}, {{1, 0, 0}, 2}}},
      {"gamecube", "lstick_x+", "64", {{{0, 0, 63}, 0}, {{0, 0, 64}, 1}, {{0, 0, 100}, 1}, {{0, 0, 63}, 1}, {{0, 0, 64}, 2}}},
      {"gamecube", "lstick_x-", "64", {{{0, 0, -63}, 0}, {{0, 0, -64}, 1}, {{0, 0, 64}, 1}, {{0, 0, -128}, 2}}},
      {"gamecube", "LSTICK_X+", "64", {{{0, 0, 100}, 0}, {{0, 0, 0}, 0}, {{0, 0, 100}, 0}}},
      {"gamecube", "lstick_x+", "0", {{{0, 0, 0}, 1}, {{0, 0, 5}, 1}, {{0, 0, -1}, 1}, {{0, 0, 0}, 2}}},
      {"gamecube", "lstick_x+", "", {{{0, 0, 100}, 0}, {{0, 0, 0}, 0}, {{0, 0, 100}, 0}}},
      {"gamecube", "trig_l", "10", {{{0, 200, 0}, 0}, {{1, 200, 0}, 0}}},
      {"classiccontroller", "trig_l", "10", {{{0, 200, 0}, 0}, {{0, 0, 0}, 0}, {{0, 200, 0}, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.counter_name + " threshold " + c.threshold);
    auto s = make(c.type, counter(c.counter_name, c.threshold));
    ASSERT_EQ(s->counters.size(), 1u);
    const bool classic = std::string(c.type) == "classiccontroller";
    int n = 0;
    for (const auto& [step, count] : c.steps) {
      Bytes report = neutral_report(c.type);
      report[classic ? 4 : 6] = static_cast<std::uint8_t>(step.trigger);
      // Centred stick byte: -128 gives 0x00 and 100 gives 228.
      report[classic ? 0 : 2] = static_cast<std::uint8_t>(step.stick_x + 128);
      CtrlBits bits = bits_of(report);
      // The digital bit is set after the bytes become bits: entry 50 is in classic byte 6, entry 9
      // in gamecube byte 1.
      if (step.l_bit) bits[classic ? 50 : 9] = '1';
      s->parsePacket(bits);
      EXPECT_EQ(s->counters[0].value, count) << "after step " << n++;
    }
  }
}

// Classic entry 51 counts on "select" and "-" as aliases of minus, but not on "start".
TEST_F(SkinState, CounterAliasesOnClassic) {
  auto s = make("classiccontroller", counter("select") + counter("-") + counter("start"));
  CtrlBits bits = neutral_bits("classiccontroller");
  bits[51] = '1';  // minus
  s->parsePacket(bits);
  EXPECT_EQ(s->counters[0].value, 1);
  EXPECT_EQ(s->counters[1].value, 1);
  EXPECT_EQ(s->counters[2].value, 0);
}

// A reset zeroes the count but keeps the held state: the still-held button is not counted again
// until a release is seen.
TEST_F(SkinState, ResetWhileHeldCountsAgainOnlyAfterRelease) {
  auto s = make("nes", counter("a") + counter("b"));
  CtrlBits held = neutral_bits("nes");
  held[0] = '1';
  s->parsePacket(held);
  EXPECT_EQ(s->counters[0].value, 1);
  s->resetCounters();
  EXPECT_EQ(s->counters[0].value, 0);
  s->parsePacket(held);
  EXPECT_EQ(s->counters[0].value, 0);
  s->parsePacket(neutral_bits("nes"));
  s->parsePacket(held);
  EXPECT_EQ(s->counters[0].value, 1);
}

// Gamecube takes 64 bits; 63, 65 and 0 bits are all refused whole.
TEST_F(SkinState, WrongLengthChangesNothing) {
  auto s = make("gamecube", button("a") + counter("a") +
                                "<stick xname=\"lstick_x\" yname=\"lstick_y\" image=\"../b.png\" x=\"0\" y=\"0\" "
                                "xrange=\"1\" yrange=\"1\"/>");
  // Every bit '1', so a report that was read would press "a", count it and move the stick.
  CtrlBits bits(63, '1');
  s->parsePacket(bits);
  s->parsePacket(CtrlBits(65, '1'));
  s->parsePacket(CtrlBits());
  EXPECT_EQ(s->buttons[0].value, '\0');
  EXPECT_EQ(s->counters[0].value, 0);
  EXPECT_EQ(s->sticks[0].xvalue, 0);
}

TEST_F(SkinState, BinaryReportsAndTwoButtonsOnOneInput) {
  auto s = make("gamecube", button("a") + button("A") +
                                "<stick xname=\"cstick_x\" yname=\"cstick_y\" image=\"../b.png\" x=\"0\" y=\"0\" "
                                "xrange=\"1\" yrange=\"1\"/>");
  // Byte 0 = 0x01 sets entry 7, "a" in the gamecube layout; 0xC0 in byte 4 gives 192 - 128 = 64
  // and 0x40 in byte 5 gives 64 - 128 = -64 on the C stick.
  const Bytes report = {0x01, 0x80, 0x80, 0x80, 0xC0, 0x40, 0x00, 0x00};
  // Decoded with the skin's gamecube layout despite the "n64" argument.
  s->parse_binary(report, "n64");  // the type argument is not consulted
  // "a" and "A" both follow one input.
  EXPECT_EQ(pressed(*s), (std::set<std::string>{"a", "A"}));
  EXPECT_EQ(s->sticks[0].xvalue, 64);
  EXPECT_EQ(s->sticks[0].yvalue, -64);
  s->parse_binary(neutral_report("gamecube"), "gamecube");
  EXPECT_TRUE(pressed(*s).empty());
  EXPECT_EQ(s->sticks[0].xvalue, 0);
}

TEST_F(SkinState, ValidityByType) {
  struct Case {
    const char* type;
    std::vector<std::string> hidden_buttons, hidden_axes;
  };
  // Gamecube hides the classic-only names and the right stick; classic hides z and the C stick;
  // the other types hide none of the names listed. Spaced, mixed-case and bare-stick spellings are
  // caught the same way.
  const Case cases[] = {
      {"gamecube", {"zl", "zr", "minus", "-", "plus", "+", "home", "select", "ZL "}, {"rstick_x", "rstick_y+", "RStick"}},
      {"classiccontroller", {"z", "Z"}, {"cstick_x", "cstick_y-", "CSTICK"}},
      {"nes", {}, {}},
      {"snes", {}, {}},
      {"n64", {}, {}},
  };
  const std::vector<std::string> buttons = {"a", "z", "zl", "zr", "minus", "-", "plus", "+", "home", "select",
                                            "start", "ZL ", "Z"};
  const std::vector<std::string> axes = {"lstick_x", "rstick_x", "rstick_y+", "RStick", "cstick_x", "cstick_y-",
                                         "CSTICK", "stick_x", "trig_l"};
  for (const auto& c : cases) {
    auto s = make(c.type, "");
    for (const auto& b : buttons) {
      // Every axis is checked as an analog, a range button and on either side of a stick.
      const bool hidden = std::count(c.hidden_buttons.begin(), c.hidden_buttons.end(), b) > 0;
      EXPECT_EQ(s->_is_button_valid_for_type(b), !hidden) << c.type << " button " << b;
    }
    for (const auto& a : axes) {
      const bool hidden = std::count(c.hidden_axes.begin(), c.hidden_axes.end(), a) > 0;
      EXPECT_EQ(s->_is_analog_valid_for_type(a), !hidden) << c.type << " " << a;
      EXPECT_EQ(s->_is_rangebutton_valid_for_type(a), !hidden) << c.type << " " << a;
      EXPECT_EQ(s->_is_stick_valid_for_type(a, "lstick_y"), !hidden) << c.type << " " << a;
      EXPECT_EQ(s->_is_stick_valid_for_type("lstick_y", a), !hidden) << c.type << " " << a;
    }
  }
}

TEST_F(SkinState, AliasSets) {
  auto cc = make("classiccontroller", "");
  auto gc = make("gamecube", "");
  using V = std::vector<std::string>;
  // Input is matched in any case; the alias list comes back in the order shown. Gamecube has no
  // aliases and returns only the lower-cased name.
  EXPECT_EQ(cc->_button_aliases("Select"), (V{"-", "minus", "select"}));
  EXPECT_EQ(cc->_button_aliases("+"), (V{"+", "plus", "start"}));
  EXPECT_EQ(cc->_button_aliases("a"), (V{"a"}));
  EXPECT_EQ(gc->_button_aliases("Select"), (V{"select"}));
  EXPECT_EQ(cc->_analog_aliases("l"), (V{"trig_l", "l_trig", "l", "trig-l", "l-trig"}));
  EXPECT_EQ(cc->_analog_aliases("R-Trig"), (V{"trig_r", "r_trig", "r", "trig-r", "r-trig"}));
  EXPECT_EQ(gc->_analog_aliases("trig_l"), (V{"trig_l"}));
}

TEST_F(SkinState, LegacyFramesAndProtocolBitLists) {
  auto s = make("nes", button("a") + button("right"));
  // Legacy frames carry one byte per input: bytes 0 and 7, nes "a" and "right", are 0x31, and the
  // zero bytes stay up.
  const Bytes frame = {0x31, 0, 0, 0, 0, 0, 0, 0x31};
  s->parse_legacy(frame);
  EXPECT_EQ(pressed(*s), (std::set<std::string>{"a", "right"}));
  // The protocol's bit list matches bits_of: 0xA5, most significant bit first.
  EXPECT_EQ(protocol::binary_ctrl_to_list(Bytes{0xA5}), bits_of({0xA5}));
}

TEST_F(SkinState, ResetFromAnotherThreadWhileFeedingAndDrawing) {
  auto s = make("nes", counter("a") + button("a"));
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888));
  CtrlBits on = neutral_bits("nes"), off = on;
  on[0] = '1';
  // Odd reports press and even ones release, and each report is drawn, so resets race with both
  // parsing and drawing.
  auto feed = [&](int reports) {
    for (int i = 0; i < reports; ++i) {
      s->parsePacket(i % 2 ? on : off);
      s->render(target.get(), s->backgrounds[0]);
    }
  };
  // Alone, 200 reports that alternate count 100 presses.
  feed(200);
  ASSERT_EQ(s->counters[0].value, 100);

  // Resets from another thread in between: no count beyond the presses fed, and the
  // held state stays right (the last report fed holds the button).
  std::thread resetter([&] {
    for (int i = 0; i < 200; ++i) s->resetCounters();
  });
  // Report 199, the last one fed, presses, so the button is held when this returns.
  feed(200);
  resetter.join();
  const int after = s->counters[0].value;
  EXPECT_GE(after, 0);
  EXPECT_LE(after, 100);
  // Held through the resets, the button is not counted again until a release comes between.
  s->parsePacket(on);
  EXPECT_EQ(s->counters[0].value, after) << "a held button counted again";
  s->parsePacket(off);
  s->parsePacket(on);
  EXPECT_EQ(s->counters[0].value, after + 1);

  // A reset that the other thread makes between two reports takes effect at once.
  std::thread([&] { s->resetCounters(); }).join();
  EXPECT_EQ(s->counters[0].value, 0);
  s->parsePacket(off);
  s->parsePacket(on);
  EXPECT_EQ(s->counters[0].value, 1);
}

}  // namespace
}  // namespace tavrel::test
