// The pure rules of the menu bar: type lists, durations, controller keys and icons, what
// the device details panel says, the natural port order, text shortening, the menus' enable rules and event shapes, the
// settings-key table and the mirror mapping.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/text.h"
#include "ui/device_badge.h"
#include "ui/device_icons.h"
#include "ui/input_routing.h"
#include "ui/menu_bar.h"
#include "ui/menu_structure.h"
#include "ui/port_order.h"

namespace tavrel {
namespace {

// Each case feeds one optional text to _parse_type_counts. Names are upper-cased and trimmed, and
// repeats are summed. Entries with a zero or negative count or an empty name are dropped. A
// missing, empty or non-numeric count counts as 1, and a leading '+' is accepted. The last case
// requires the sum to stop at 2147483647 instead of wrapping.
TEST(TypeCounts, ParsesOrdersAndSums) {
  using TC = TypeCounts;
  struct Case {
    std::optional<std::string> text;
    TC want;
  };
  const std::vector<Case> cases{
      {"N64:2,GC,WCC:1", TC{{"N64", 2}, {"GC", 1}, {"WCC", 1}}},
      {"snes:1, nes , gc:3", TC{{"GC", 3}, {"NES", 1}, {"SNES", 1}}},
      {"GC:2,gc:1", TC{{"GC", 3}}},
      {"GC:0,N64:-1,:4", TC{}},
      {"N64:abc", TC{{"N64", 1}}},
      {"N64:", TC{{"N64", 1}}},
      {"N64:+2", TC{{"N64", 2}}},
      {std::nullopt, TC{}},
      {"", TC{}},
      {" , ,", TC{}},
      {"ZZ:1,AA:2,WCC,N64", TC{{"N64", 1}, {"WCC", 1}, {"AA", 2}, {"ZZ", 1}}},
      // A count too large for any integer is no number: it counts 1.
      {"GC:99999999999999999999999", TC{{"GC", 1}}},
      {"GC:2147483647,GC:5", TC{{"GC", 2147483647}}},
  };
  for (const Case& c : cases) EXPECT_EQ(_parse_type_counts(c.text), c.want) << c.text.value_or("<none>");
}

TEST(Durations, ShowNonZeroPartsAndAlwaysSeconds) {
  // One second in nanoseconds, the unit _format_duration takes.
  constexpr std::int64_t S = 1'000'000'000LL;
  // Negative values and anything under a second print "0s". Fractions are truncated, so 59.5 s
  // gives "59s". Zero days, hours or minutes are left out, but seconds always print: (86400 + 60)
  // s gives "1d 1m 0s".
  const std::vector<std::pair<std::int64_t, std::string>> cases{
      {0, "0s"},
      {-5 * S, "0s"},
      {S - 1, "0s"},
      {3600 * S, "1h 0s"},
      {(86400 + 60) * S, "1d 1m 0s"},
      {(86400 + 3600 + 60 + 1) * S, "1d 1h 1m 1s"},
      {59 * S + S / 2, "59s"},
  };
  for (const auto& [ns, want] : cases) EXPECT_EQ(_format_duration(ns), want) << ns;
}

TEST(ControllerKeys, MapWordsAndSynonyms) {
  // Input is trimmed before the lookup, so " GameCube " maps to "GC". "wii" has no controller key
  // of its own.
  EXPECT_EQ(_ctrl_type_to_key(" GameCube "), "GC");
  EXPECT_EQ(_ctrl_type_to_key("classiccontroller"), "WCC");
  EXPECT_EQ(_ctrl_type_to_key("wii"), "");
  EXPECT_EQ(_ctrl_type_to_key(std::nullopt), "");
  // Icon paths accept "wii" even though _ctrl_type_to_key rejects it: both "wii" and
  // "classiccontroller" land on WCC.png. An empty or missing type has no icon.
  EXPECT_EQ(_ctrl_icon_path("wii"), "images/controllers/WCC.png");
  EXPECT_EQ(_ctrl_icon_path("classiccontroller"), "images/controllers/WCC.png");
  EXPECT_EQ(_ctrl_icon_path("gamecube"), "images/controllers/GC.png");
  EXPECT_EQ(_ctrl_icon_path(" snes"), "images/controllers/SNES.png");
  EXPECT_EQ(_ctrl_icon_path(""), std::nullopt);
  EXPECT_EQ(_ctrl_icon_path(std::nullopt), std::nullopt);
}

// ---------------------------------------------------------------- device details panel

// A strip as "file xcount" words, "*" marking the highlighted tile.
std::vector<std::string> strip(const std::vector<IconStripEntry>& entries) {
  std::vector<std::string> out;
  for (const IconStripEntry& e : entries) {
    // Cuts through the first '/', so "images/controllers/GC.png" becomes "controllers/GC.png". A
    // path with no '/' stays whole, because npos + 1 wraps to 0.
    const std::string file = e.rel_path.substr(e.rel_path.find('/') + 1);
    out.push_back(file + " x" + std::to_string(e.count) + (e.highlighted ? " *" : ""));
  }
  return out;
}

TEST(DevicePanel, TextsTilesAndTooltips) {
  constexpr std::int64_t S = 1'000'000'000LL;
  // NOW lies far past zero, so that timestamps such as NOW - 3661 s stay positive.
  constexpr std::int64_t NOW = 100'000 * S;
  using Strip = std::vector<std::string>;
  using Tips = TooltipMap;
  // The console tooltip map always holds the N64 and GameCube entries, even when no console tile
  // is shown.
  const Tips no_consoles{{"images/consoles/N64.png", "Nintendo 64"}, {"images/consoles/GC.png", "Nintendo GameCube"}};
  // The Wii tooltip names whichever plugs serve it, for example "via GC plug / WCC plug" when both
  // do.
  auto consoles_with_wii = [&](const char* wii) {
    Tips t = no_consoles;
    t["images/consoles/Wii.png"] = wii;
    return t;
  };
  struct Case {
    const char* what;
    DevicePanelFacts facts;
    const char *name, *firmware, *input, *connected;
    Strip controllers;
    Tips controller_tips;
    Strip consoles;
    Tips console_tips;
  };
  // Across the cases, an empty name reads "Unknown Adapter" and an empty version reads "FW ?". A
  // packet 0.5 s old shows the current input and highlights its tile, while one exactly 2 s old
  // shows "---". A connection start that is 0 or in the future reads "0s".
  const Case cases[] = {
      {"a version but no name",
       {"", "1.2.0", "", "", "", 0, 0, NOW},
       "Unknown Adapter", "FW 1.2.0", "Current Input: ---", "Connected For: 0s", {}, {}, {}, no_consoles},
      {"a name but no version",
       {"Sim", "", "", "", "", 0, 0, NOW},
       "Sim", "FW ?", "Current Input: ---", "Connected For: 0s", {}, {}, {}, no_consoles},
      {"a GameCube controller streaming",
       {"Sim", "1.0", "N64:2,GC", "GC", "gamecube", NOW - 3661 * S, NOW - S / 2, NOW},
       "Sim", "FW 1.0", "Current Input: GC", "Connected For: 1h 1m 1s",
       {"controllers/N64.png x2", "controllers/GC.png x1 *"},
       {{"images/controllers/N64.png", "Nintendo 64 Controller"},
        {"images/controllers/GC.png", "GameCube Controller (Connected)"}},
       {"consoles/GC.png x1", "consoles/Wii.png x1"}, consoles_with_wii("Nintendo Wii (via GC plug)")},
      {"the stream silent for exactly 2 s",
       {"Sim", "1.0", "GC", "", "gamecube", NOW - 5 * S, NOW - 2 * S, NOW},
       "Sim", "FW 1.0", "Current Input: ---", "Connected For: 5s",
       {"controllers/GC.png x1"}, {{"images/controllers/GC.png", "GameCube Controller"}}, {}, no_consoles},
      {"a controller streaming that the adapter does not list",
       {"Sim", "1.0", "SNES,NES:1", "N64", "n64", NOW + S, NOW - S, NOW},
       "Sim", "FW 1.0", "Current Input: N64", "Connected For: 0s",
       {"controllers/NES.png x1", "controllers/SNES.png x1"},
       {{"images/controllers/NES.png", "NES Controller"}, {"images/controllers/SNES.png", "SNES Controller"}},
       {"consoles/N64.png x1"}, no_consoles},
      {"synonyms get their icon but no tooltip and no highlight; unknown keys are skipped",
       {"Sim", "1.0", "GAMECUBE,WII,PSX", "WCC", "gamecube", 0, NOW - S, NOW},
       "Sim", "FW 1.0", "Current Input: GC", "Connected For: 0s",
       {"controllers/GC.png x1", "controllers/WCC.png x1"}, {},
       {"consoles/Wii.png x1"}, consoles_with_wii("Nintendo Wii (via WCC plug)")},
      {"both plugs serve the Wii: one tile",
       {"Sim", "1.0", "WCC", "WCC,GC,N64", "classiccontroller", 0, NOW - 1, NOW},
       "Sim", "FW 1.0", "Current Input: WCC", "Connected For: 0s",
       {"controllers/WCC.png x1 *"}, {{"images/controllers/WCC.png", "Wii Classic Controller (Connected)"}},
       {"consoles/N64.png x1", "consoles/GC.png x1", "consoles/Wii.png x1"},
       consoles_with_wii("Nintendo Wii (via GC plug / WCC plug)")},
      {"outputs the panel has no picture for",
       {"Sim", "1.0", "", "NES,SNES", "", 0, 0, NOW},
       "Sim", "FW 1.0", "Current Input: ---", "Connected For: 0s", {}, {}, {}, no_consoles},
  };
  for (const Case& c : cases) {
    // Tags every failure inside the loop with the case's description.
    SCOPED_TRACE(c.what);
    const DevicePanelContent got = device_panel_content(c.facts);
    EXPECT_EQ(got.device_name, c.name);
    EXPECT_EQ(got.firmware, c.firmware);
    EXPECT_EQ(got.current_input, c.input);
    EXPECT_EQ(got.connected_for, c.connected);
    EXPECT_EQ(strip(got.controllers), c.controllers);
    EXPECT_EQ(got.controller_tips, c.controller_tips);
    EXPECT_EQ(strip(got.consoles), c.consoles);
    EXPECT_EQ(got.console_tips, c.console_tips);
  }
}

// ttyUSB names that end in digits sort first; everything else follows in natural order. Names are
// trimmed, and blanks and duplicates left after trimming are removed.
TEST(PortOrder, NaturalOrderUsbFirstTrimmedUnique) {
  using V = std::vector<std::string>;
  EXPECT_EQ(order_port_names(V{"COM10", "COM2", "COM1"}), (V{"COM1", "COM2", "COM10"}));
  EXPECT_EQ(order_port_names(V{"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyUSB0"}),
            (V{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS0"}));
  // Lower-case ttyusb and a ttyUSB without a digit belong to the second group.
  EXPECT_EQ(order_port_names(V{"/dev/ttyusb0", "/dev/ttyUSB", "/dev/ttyUSB2"}),
            (V{"/dev/ttyUSB2", "/dev/ttyUSB", "/dev/ttyusb0"}));
  EXPECT_EQ(order_port_names(V{"  /dev/ttyACM1 ", "/dev/ttyACM1", "", "   "}), (V{"/dev/ttyACM1"}));
  // "/dev/ttyS009x" reads its digits as 9, so it lands after ttyS9 and before ttyS10.
  EXPECT_EQ(order_port_names(V{"/dev/ttyS10", "/dev/ttyS9", "/dev/ttyS009x"}),
            (V{"/dev/ttyS9", "/dev/ttyS009x", "/dev/ttyS10"}));
  // Digit runs beyond 64 bits still compare by value.
  EXPECT_EQ(order_port_names(V{"p100000000000000000000000", "p99999999999999999999999"}),
            (V{"p99999999999999999999999", "p100000000000000000000000"}));
  EXPECT_TRUE(_natural_port_key("COM3") < _natural_port_key("COM10"));
  // A name that starts with a digit splits into three key parts, while a digit-free name stays a
  // single part.
  EXPECT_EQ(_natural_port_key("3COM").size(), 3u);
  EXPECT_EQ(_natural_port_key("abc").size(), 1u);
}

class Ellipsize : public ::testing::Test {
 protected:
  void SetUp() override {
    // The font must sit in the test binary directory. All widths below are measured with this font
    // at size 13.
    font = open_font(std::string(TAVREL_BIN_DIR) + "/font.ttf", 13);
    ASSERT_TRUE(font) << "font.ttf beside the tests";
  }
  // Pixel width of s as rendered by the fixture's font.
  int w(const std::string& s) { return text_size(font.get(), s).first; }
  FontPtr font;
};

TEST_F(Ellipsize, EdgesAndWholeCodePoints) {
  TTF_Font* f = font.get();
  // A width of zero or less, or empty text, gives an empty result.
  EXPECT_EQ(_ellipsize(f, "Adapter", 0), "");
  EXPECT_EQ(_ellipsize(f, "Adapter", -3), "");
  EXPECT_EQ(_ellipsize(f, "", 50), "");
  EXPECT_EQ(_ellipsize(f, "Adapter", w("Adapter")), "Adapter");
  // One pixel short: the longest prefix that fits with the ellipsis.
  const std::string cut = _ellipsize(f, "Adapter", w("Adapter") - 1);
  ASSERT_GE(cut.size(), 4u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  const std::string prefix = cut.substr(0, cut.size() - 3);
  EXPECT_EQ(std::string("Adapter").compare(0, prefix.size(), prefix), 0);
  EXPECT_LE(w(cut), w("Adapter") - 1);
  // Proves the kept prefix is the longest one: one more character plus the ellipsis overflows the
  // width.
  EXPECT_GT(w(std::string("Adapter").substr(0, prefix.size() + 1) + "..."), w("Adapter") - 1);
  // When even one character plus "..." does not fit, the result is empty rather than a bare
  // ellipsis.
  EXPECT_EQ(_ellipsize(f, "Adapter", w("A...") - 1), "");
  EXPECT_EQ(_ellipsize(f, "Adapter", w("A...")), "A...");
  // Multi-byte text loses whole characters, never half of one.
  const std::string text = "Größe–Ümlaut€";
  // Samples every third width up to the full text width. Each result must be a prefix of the text
  // plus "..." and must fit within mw.
  for (int mw = 1; mw < w(text); mw += 3) {
    const std::string out = _ellipsize(f, text, mw);
    // An empty result is allowed at widths where no character fits with the ellipsis.
    if (out.empty()) continue;
    ASSERT_GE(out.size(), 3u);
    const std::string kept = out.substr(0, out.size() - 3);
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << out;
    EXPECT_LE(w(out), mw) << out;
    // The kept text ends on a character boundary of the original.
    if (kept.size() < text.size()) {
      // A byte of the form 10xxxxxx is a UTF-8 continuation byte. The byte after the kept prefix
      // must not be one, so no character is split.
      EXPECT_NE(static_cast<unsigned char>(text[kept.size()]) & 0xC0, 0x80) << out;
    }
  }
  // "€" is three bytes in UTF-8, and the cut keeps exactly one whole character.
  EXPECT_EQ(_ellipsize(f, "€€€€", w("€...")), "€...");
}

// ---------------------------------------------------------------- menus

struct Recorded {
  // Texts passed to post, in the order they were posted.
  std::vector<std::string> events;
  // Names of the opener callbacks, in the order they were called.
  std::vector<std::string> calls;
};

// The returned services capture r by reference, so r must outlive them. has_counters and
// size_differs are the values the skin-counter and window-size hooks report.
MenuServices record(Recorded& r, bool has_counters = false, bool size_differs = false) {
  MenuServices s;
  s.post = [&r](UiEvent ev) {
    std::string t = ev.kind;
    // String arguments are appended raw and others as JSON, giving texts such as "pak_dialog
    // ReadN64Pak read".
    for (const auto& a : ev.args) t += " " + (a.is_string() ? a.get<std::string>() : a.dump());
    r.events.push_back(t);
  };
  // Builds one recording closure per opener name.
  auto call = [&r](std::string name) { return [&r, name] { r.calls.push_back(name); }; };
  s.open_menu_combo_modal = call("menu_combo");
  s.open_fw_check_modal = call("fw_check");
  s.open_skin_modal = call("skin");
  s.reset_window_size = call("reset_size");
  s.open_skin_dirs_modal = call("skin_dirs");
  s.open_setting_modal = [&r](const std::string& p) { r.calls.push_back("setting " + p); };
  s.open_about_modal = call("about");
  s.open_quick_start_guide = call("guide");
  s.skin_has_counters = [has_counters] { return has_counters; };
  s.window_size_differs = [size_differs] { return size_differs; };
  return s;
}

// Enabled state of every item, "label=1" or "label=0", in menu order.
std::string enabled_map(const MenuStructure& s) {
  // Null entries are separators and are skipped, so only labelled items appear.
  std::string out;
  for (const Menu& m : s)
    for (const MenuEntry& e : m.entries)
      if (e) out += e->label + "=" + (e->enabled() ? "1" : "0") + ";";
  return out;
}

TEST(MenuStructure, FiveMenusNineteenItemsEightSeparators) {
  Recorded r;
  const MenuStructure s = build_menu_structure({}, true, record(r));
  std::vector<std::string> labels;
  int items = 0, seps = 0;
  for (const Menu& m : s) {
    labels.push_back(m.label);
    // A null entry counts as a separator, any other as an item.
    for (const MenuEntry& e : m.entries) (e ? items : seps) += 1;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Device", "MemPak", "Skin", "Settings", "Help"}));
  EXPECT_EQ(items, 19);
  EXPECT_EQ(seps, 8);
}

TEST(MenuStructure, EnableRulesFromSnapshots) {
  struct Case {
    const char* name;
    MenuSnapshot snap;
    bool show_menu;
    bool counters, size_differs;
    std::string want;
  };
  // Items whose flag is 1 in every case below, the second list included.
  const std::string always = "Select Skin=1;Reload Skins=1;";
  const std::string rest = "Skin Search Dirs=1;Deadzones=1;Advanced Settings=1;About=1;Quick Start Guide=1;"
                           "Check for Updates=1;Exit Tavrel=1;";
  // Six true flags and two false ones. with_data and menu_open then differ only in
  // has_ctrl_packet.
  MenuSnapshot full{true, true, true, true, true, true, false, false};
  MenuSnapshot with_data = full;
  with_data.has_ctrl_packet = true;
  with_data.menu_open = true;
  MenuSnapshot menu_open = full;
  menu_open.menu_open = true;
  MenuSnapshot port_only{};
  port_only.port_open = true;
  MenuSnapshot no_normal = full;
  no_normal.normal_mode = false;
  // Open Menu, Close Menu and Menu Combo need the menu setting and normal mode. Pak items need
  // more than an open port. Reset Counters and Reset Size follow their two hooks. With
  // has_ctrl_packet set, a menu_open snapshot enables Open Menu and disables Close Menu.
  const std::vector<Case> cases{
      {"nothing connected", {}, true, false, false,
       "Open Menu=0;Close Menu=0;Menu Combo=0;Update Firmware=0;Read N64 MemPak=0;Write N64 MemPak=0;"
       "Read Virtual MemPak=0;Write Virtual MemPak=0;" + always + "Reset Counters=0;Reset Size=0;" + rest},
      {"everything", full, true, true, true,
       "Open Menu=1;Close Menu=1;Menu Combo=1;Update Firmware=1;Read N64 MemPak=1;Write N64 MemPak=1;"
       "Read Virtual MemPak=1;Write Virtual MemPak=1;" + always + "Reset Counters=1;Reset Size=1;" + rest},
      {"menu setting off", full, false, false, false,
       "Open Menu=0;Close Menu=0;Menu Combo=0;Update Firmware=1;Read N64 MemPak=1;Write N64 MemPak=1;"
       "Read Virtual MemPak=1;Write Virtual MemPak=1;" + always + "Reset Counters=0;Reset Size=0;" + rest},
      {"controller data", with_data, true, false, false,
       "Open Menu=1;Close Menu=0;Menu Combo=1;Update Firmware=1;Read N64 MemPak=1;Write N64 MemPak=1;"
       "Read Virtual MemPak=1;Write Virtual MemPak=1;" + always + "Reset Counters=0;Reset Size=0;" + rest},
      {"adapter menu open", menu_open, true, false, false,
       "Open Menu=0;Close Menu=1;Menu Combo=1;Update Firmware=1;Read N64 MemPak=1;Write N64 MemPak=1;"
       "Read Virtual MemPak=1;Write Virtual MemPak=1;" + always + "Reset Counters=0;Reset Size=0;" + rest},
      {"port open only", port_only, true, false, true,
       "Open Menu=0;Close Menu=0;Menu Combo=0;Update Firmware=1;Read N64 MemPak=0;Write N64 MemPak=0;"
       "Read Virtual MemPak=0;Write Virtual MemPak=0;" + always + "Reset Counters=0;Reset Size=1;" + rest},
      {"not in normal mode", no_normal, true, true, false,
       "Open Menu=0;Close Menu=0;Menu Combo=0;Update Firmware=1;Read N64 MemPak=1;Write N64 MemPak=1;"
       "Read Virtual MemPak=1;Write Virtual MemPak=1;" + always + "Reset Counters=1;Reset Size=0;" + rest},
  };
  for (const Case& c : cases) {
    Recorded r;
    EXPECT_EQ(enabled_map(build_menu_structure(c.snap, c.show_menu, record(r, c.counters, c.size_differs))), c.want)
        << c.name;
  }
}

TEST(MenuStructure, PredicatesKeepTheirSnapshot) {
  Recorded r;
  MenuSnapshot snap{};
  // Entry 5 of the first menu turns on with port_open alone.
  const MenuStructure old = build_menu_structure(snap, true, record(r));
  snap.port_open = true;
  const MenuStructure fresh = build_menu_structure(snap, true, record(r));
  // The old structure still reports false after snap changes: its predicate does not follow later
  // changes to the snapshot.
  EXPECT_FALSE(old[0].entries[5]->enabled());
  EXPECT_TRUE(fresh[0].entries[5]->enabled());
}

TEST(MenuStructure, ActionsPostTheirEventsAndCallTheirOpeners) {
  Recorded r;
  // Built from an empty snapshot, where most items are disabled. Calling action() directly still
  // runs each one, so the enabled flag does not guard action().
  const MenuStructure s = build_menu_structure({}, true, record(r));
  for (const Menu& m : s)
    for (const MenuEntry& e : m.entries)
      if (e) {
        EXPECT_EQ(e->action(), std::nullopt) << e->label;  // every item closes its menu
      }
  // Each posting item adds exactly one event, in menu order.
  EXPECT_EQ(r.events, (std::vector<std::string>{"cmd MenuOpen", "cmd MenuClose", "pak_dialog ReadN64Pak read",
                                                "pak_dialog WriteN64Pak write", "pak_dialog ReadVirtualPak read",
                                                "pak_dialog WriteVirtualPak write", "skin_dirs_refresh",
                                                "reset_counters", "check_app_update", "exit_app"}));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"menu_combo", "fw_check", "skin", "reset_size", "skin_dirs",
                                               "setting deadzones", "setting advanced", "about", "guide"}));
}

TEST(MenuStructure, SettingsKeyTable) {
  // Lookup is by exact, case-sensitive label. Items without a stored setting, such as Deadzones,
  // give nullopt.
  EXPECT_EQ(_settings_key_for("Deadzones"), std::nullopt);
  EXPECT_EQ(_settings_key_for("show counters"), std::nullopt);
  EXPECT_EQ(_settings_key_for("Show Counters"), "show_counters");
  EXPECT_EQ(_settings_key_for("Force Legacy Mode"), "force_legacy_mode");
  EXPECT_EQ(_settings_key_for("Force Low Baud"), "force_low_baud");
}

TEST(MirrorMapping, ScreenCoordinatesOfWindowPoints) {
  const SDL_Rect r{100, 50, 512, 256};
  // The expectations fit a 128-by-64 grid scaled from the rect and truncated. For 611,305: (611 -
  // 100) * 128 / 512 = 127.75 gives 127, and (305 - 50) * 64 / 256 = 63.75 gives 63.
  EXPECT_EQ(mirror_point(r, 100, 50), std::make_pair(0, 0));
  EXPECT_EQ(mirror_point(r, 611, 305), std::make_pair(127, 63));
  EXPECT_EQ(mirror_point(r, 355, 177), std::make_pair(63, 31));
  EXPECT_EQ(mirror_point(r, 300, 120), std::make_pair(50, 17));
  // A rect that is not a power-of-two multiple still truncates: 299 * 128 / 300 = 127.57 gives
  // 127.
  EXPECT_EQ(mirror_point(SDL_Rect{0, 0, 300, 150}, 299, 0), std::make_pair(127, 0));
}

}  // namespace
}  // namespace tavrel
