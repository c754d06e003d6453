// Layout arithmetic and pure rules of the settings, skin picker, skin folders, menu
// button combination and port error dialogs, checked against their worked examples.
// Text widths come from a fixed-advance measure (7 pixels a code point).

#include <gtest/gtest.h>

#include "platform/serial_port.h"
#include "ui/dialogs/dialog_text.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialogs/port_error_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"

namespace tavrel {
namespace {

// Widths count code points through utf8_length, not bytes. The two-byte "é" is 7 pixels, and every
// width in these tests is a multiple of 7.
const TextWidthFn fixed7 = [](const std::string& s) { return 7 * static_cast<int>(utf8_length(s)); };

bool same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
// On failure the actual rectangle is printed as x, y, w, h.
#define EXPECT_RECT(r, X, Y, W, H) EXPECT_TRUE(same((r), SDL_Rect{X, Y, W, H})) << (r).x << "," << (r).y << "," << (r).w << "," << (r).h

// ---------------------------------------------------------------- text fitting

TEST(DialogText, EllipsizeWorksOnWholeCodePoints) {
  const struct {
    std::string text;
    int max_w;
    std::string want;
  } cases[] = {
      {"skins", 35, "skins"},           // fits exactly
      {"skins", 0, ""},                 // no room
      {"abcdefgh", 42, "abc..."},       // 3 + "..." = 6 x 7
      {"abcdefgh", 20, ""},             // not even one character with "..."
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 28, "\xc3\xa9..."},  // é never split
  };
  // Fitting text comes back unchanged. Otherwise the longest whole-code-point prefix plus "..."
  // that fits is used. If one character plus "..." (28 pixels) does not fit, the result is empty.
  for (const auto& c : cases) EXPECT_EQ(ellipsize_text(fixed7, c.text, c.max_w), c.want) << c.text;
}

// ---------------------------------------------------------------- settings dialog

TEST(SettingLayout, WorkedExample440) {
  // Three rows need only 188, but the height never drops below 200. Each further row adds 30, as
  // 248 to 278 shows.
  EXPECT_EQ(setting_natural_height(3), 200);  // needs 188
  EXPECT_EQ(setting_natural_height(5), 248);
  EXPECT_EQ(setting_natural_height(6), 278);
  const SettingLayout l = setting_layout(440, 200);
  EXPECT_EQ(l.col2_x, 184);
  EXPECT_EQ(l.col3_x, 299);
  EXPECT_EQ(l.col2_w, 107);
  EXPECT_EQ(l.col3_w, 131);
  // Done ends at 428 and 188, leaving 12 pixels to the right and bottom edges of the 440 by 200
  // dialog.
  EXPECT_RECT(l.done_r, 344, 168, 84, 20);
  int y = l.first_row_y;
  for (int want : {44, 74, 104, 134, 164}) {
    EXPECT_EQ(y, want);
    y += SETTING_ROW_H;
  }
  // Minus starts at col3_x and plus ends at col3_x + col3_w = 430. val_cx is the column's middle:
  // 299 + 131 / 2 = 364.
  const SettingRowRects r = setting_row_rects(l, 44);
  EXPECT_RECT(r.toggle, 184, 44, 107, 20);
  EXPECT_RECT(r.minus, 299, 44, 22, 20);
  EXPECT_RECT(r.plus, 408, 44, 22, 20);
  EXPECT_EQ(r.val_cx, 364);
}

TEST(SettingPresets, RowsAndTheirEnablingRules) {
  bool counters = false, legacy = false;
  SettingConditions c;
  c.port_open_at_open = true;
  // The conditions are callbacks, so enabled_fn reads them each time it is called. Changing
  // counters after setting_presets still changes the answer.
  c.skin_has_counters = [&] { return counters; };
  c.legacy_forced = [&] { return legacy; };
  auto p = setting_presets(c);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p["deadzones"].title, "Deadzone Settings");
  ASSERT_EQ(p["deadzones"].rows.size(), 3u);
  EXPECT_EQ(setting_row_json(p["deadzones"].rows[2]),
            (Json{{"kind", "combo"}, {"label", "GameCube C-Stick"}, {"toggle_key", "gc_c_dz_en"},
                  {"value_key", "gc_c_dz"}, {"min", 0}, {"max", 127}, {"step", 1}}));

  const auto& adv = p["advanced"].rows;
  EXPECT_EQ(p["advanced"].title, "Advanced Settings");
  std::vector<std::string> labels;
  for (const auto& r : adv) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Show Device Menu", "Show Counters", "Force Legacy Mode",
                                              "App Update Check", "Firmware Update Check"}));
  // This row is inverted, while the firmware row at index 4 stores under a key that names
  // disabling.
  EXPECT_TRUE(adv[3].invert);
  EXPECT_EQ(adv[4].key, "disable_fw_update_check");
  EXPECT_FALSE(adv[1].enabled_fn());  // follows the skin, asked each time
  counters = true;
  EXPECT_TRUE(adv[1].enabled_fn());
  EXPECT_FALSE(adv[2].enabled_fn());  // the port was open at opening

  c.port_open_at_open = false;
  c.baud_negotiation = true;
  // With baud negotiation, "Force Low Baud" is inserted at index 3 and shifts the update rows
  // down. It is enabled only while legacy mode is not forced. Force Legacy is enabled now because
  // the port was closed at opening.
  auto with_baud = setting_presets(c)["advanced"].rows;
  ASSERT_EQ(with_baud.size(), 6u);
  EXPECT_EQ(with_baud[3].label, "Force Low Baud");
  EXPECT_TRUE(with_baud[3].enabled_fn());
  legacy = true;
  EXPECT_FALSE(with_baud[3].enabled_fn());
  EXPECT_TRUE(with_baud[2].enabled_fn());
}

// ---------------------------------------------------------------- skin picker

TEST(SkinPickerLayout, ColumnsBandRowsAndSwatches) {
  // Two columns of 300 each, with a 292-pixel band starting at 74. A 90-pixel window gives a band
  // height of 0, never a negative one.
  SkinPickerLayout l = skin_picker_layout(600, 400);
  EXPECT_EQ(l.col_w, 300);
  EXPECT_EQ(l.list_top, 74);
  EXPECT_EQ(l.col_h, 292);
  EXPECT_EQ(skin_picker_layout(600, 90).col_h, 0);
  EXPECT_EQ(skin_tab_width(fixed7("NES")), 68);
  // NES text is 21 pixels wide but its tab is 68, while Wii Classic's 77 becomes 97: short tabs
  // are widened up to a floor.
  EXPECT_EQ(skin_tab_width(fixed7("Wii Classic")), 97);

  // 20 skins in a 292 band: 14 whole rows; the end offset puts the last row at the bottom.
  EXPECT_EQ(skin_max_scroll(20, 292), 108);
  // Rows are 20 high, so 20 skins need 400: 400 - 292 = 108. Five rows fit without scrolling.
  EXPECT_EQ(skin_max_scroll(5, 292), 0);
  EXPECT_EQ(skin_row_top(0, 0, l), 74);
  EXPECT_EQ(skin_row_top(13, 0, l), 334);
  EXPECT_FALSE(skin_row_top(14, 0, l));  // 354 would pass the band's bottom (346)
  // Row 19 with offset 108 sits at 74 + 380 - 108 = 346 and ends exactly at the band's bottom,
  // 366.
  EXPECT_EQ(skin_row_top(19, 108, l), 346);
  EXPECT_FALSE(skin_row_top(5, 108, l));  // scrolled off the top
  EXPECT_FALSE(skin_row_top(0, 11, l));   // partly above: only whole rows

  // The row index is (y - 74 + scroll) / 20, so 93 is still row 0 and 94 is row 1. With scroll
  // 108, y 80 gives (6 + 108) / 20 = 5.
  EXPECT_EQ(skin_row_at(74, 0, l), 0);
  EXPECT_EQ(skin_row_at(93, 0, l), 0);
  EXPECT_EQ(skin_row_at(94, 0, l), 1);
  EXPECT_EQ(skin_row_at(80, 108, l), 5);
  EXPECT_FALSE(skin_row_at(73, 108, l));  // above the band: no row, even scrolled
  EXPECT_FALSE(skin_row_at(366, 0, l));   // below it

  // Both boxes sit 2 pixels below the row top with a 4-pixel gap between them. The close box is
  // placed from the right edge.
  const SDL_Rect row{305, 73, 290, 18};
  const auto [s, x] = skin_swatch_rects(row);
  EXPECT_RECT(s, 560, 75, 18, 14);
  EXPECT_RECT(x, 582, 75, 14, 14);
  EXPECT_EQ(x.x + x.w, row.x + row.w + 1);  // one pixel past the row
}

TEST(SkinPickerLayout, AuthorLineFitsOrIsLeftOut) {
  // "By: " takes 28 pixels and the author is fitted into the rest. At 49 a long name leaves only
  // "...". At 48 even "By: ..." does not fit, so there is no line at all.
  EXPECT_EQ(skin_author_text(fixed7, "Ann", 49), "By: Ann");
  EXPECT_EQ(skin_author_text(fixed7, "Annabelle", 70), "By: Ann...");
  EXPECT_EQ(skin_author_text(fixed7, "Annabelle", 49), "By: ...");
  EXPECT_FALSE(skin_author_text(fixed7, "Annabelle", 48));
  EXPECT_FALSE(skin_author_text(fixed7, "A", 0));
}

TEST(SkinPickerColours, SwatchAndStartingColour) {
  const struct {
    SettingsValue stored;
    std::optional<Rgb> want;
  } swatch[] = {
      {SettingsValue::array({1, 2, 3}), Rgb{1, 2, 3}},
      {SettingsValue::array({-5, 300, 7.9}), Rgb{0, 255, 7}},
      {SettingsValue::array({"10", 20, 30}), Rgb{10, 20, 30}},
      {SettingsValue::array({1, 2}), std::nullopt},
      {SettingsValue::array({"red", 2, 3}), std::nullopt},
      {SettingsValue("#fff"), std::nullopt},
  };
  // The value must be a three-element array. Numbers are clamped to 0..255 and truncated (7.9 to
  // 7), and numeric strings are read as numbers. A wrong length, a non-numeric string or a plain
  // string gives no colour.
  for (const auto& c : swatch) EXPECT_EQ(swatch_colour(c.stored), c.want) << c.stored.dump();

  SettingsValue map = SettingsValue::object();
  map["skins/a:old.png"] = SettingsValue::array({9, 8, 7});
  const Rgb def{1, 1, 1};
  // With the new key absent, the legacy key's colour is used.
  EXPECT_EQ(bg_start_colour(map, "skins/a:Plain", "skins/a:old.png", def), (Rgb{9, 8, 7}));  // legacy key
  map["skins/a:Plain"] = SettingsValue::array({4, 5, 6});
  EXPECT_EQ(bg_start_colour(map, "skins/a:Plain", "skins/a:old.png", def), (Rgb{4, 5, 6}));
  map["skins/a:Plain"] = "bad";
  // A present but unusable value under the new key gives the default without trying the legacy
  // key, which still holds 9, 8, 7.
  EXPECT_EQ(bg_start_colour(map, "skins/a:Plain", "skins/a:old.png", def), def);
  // A null settings value gives the default.
  EXPECT_EQ(bg_start_colour(SettingsValue(), "k", "l", def), def);
}

// ---------------------------------------------------------------- skin folders

TEST(SkinDirsLayout, WorkedExamples) {
  // The five buttons are 28 high with 8-pixel gaps, from 46 to 218, which is also list_y + list_h.
  // Rows step 24 (47 to 191 over six rows), so 172 / 24 gives 7 visible rows. Rows are 8 narrower
  // than the list.
  const SkinDirsLayout a = skin_dirs_layout(300, 230);
  EXPECT_EQ(a.list_y, 46);
  EXPECT_EQ(a.list_w, 150);
  EXPECT_EQ(a.list_h, 172);
  EXPECT_EQ(a.visible_rows, 7);
  EXPECT_RECT(a.add, 174, 46, 114, 28);
  EXPECT_RECT(a.edit, 174, 82, 114, 28);
  EXPECT_RECT(a.remove, 174, 118, 114, 28);
  EXPECT_RECT(a.reveal, 174, 154, 114, 28);
  EXPECT_RECT(a.ok, 174, 190, 114, 28);
  EXPECT_EQ(a.list_box.y + a.list_box.h, a.ok.y + a.ok.h);  // OK bottom-aligned with the list
  EXPECT_RECT(skin_dirs_row_rect(a, 0), 16, 47, 142, 22);
  EXPECT_RECT(skin_dirs_row_rect(a, 6), 16, 191, 142, 22);

  // Extra width goes to the list. Buttons keep width 114 and stay 12 pixels from the right edge
  // (474 + 114 = 588). The list height is the window height minus 58, and 262 / 24 gives 10 rows.
  const SkinDirsLayout b = skin_dirs_layout(600, 320);
  EXPECT_EQ(b.list_w, 450);
  EXPECT_EQ(b.list_h, 262);
  EXPECT_EQ(b.visible_rows, 10);
  EXPECT_EQ(b.btn_x, 474);
  EXPECT_EQ(b.btn_w, 114);
  EXPECT_EQ(skin_dirs_layout(300, 60).list_h, 24);  // never below one row
}

TEST(SkinDirsRules, SelectionAndWheel) {
  const struct {
    long long sel;
    std::size_t n;
    int want;
  } sel[] = {{0, 0, -1}, {5, 0, -1}, {-3, 4, 0}, {2, 4, 2}, {4, 4, 3}, {99, 4, 3}};
  // An empty list always gives -1. Otherwise the selection is clamped into 0..n-1.
  for (const auto& c : sel) EXPECT_EQ(skin_dirs_normalise_sel(c.sel, c.n), c.want) << c.sel << "/" << c.n;

  // 9 entries, 7 rows: the wheel moves at most 2 rows down, and never above the top.
  EXPECT_EQ(skin_dirs_wheel_scroll(0, -1, 9, 172), 1);
  // A bigger downward step is still capped at 9 - 7 = 2.
  EXPECT_EQ(skin_dirs_wheel_scroll(1, -5, 9, 172), 2);
  EXPECT_EQ(skin_dirs_wheel_scroll(2, -1, 9, 172), 2);
  // Scrolling up from 2 by 3 stops at 0.
  EXPECT_EQ(skin_dirs_wheel_scroll(2, 3, 9, 172), 0);
  // Three entries fit, so nothing scrolls.
  EXPECT_EQ(skin_dirs_wheel_scroll(0, -1, 3, 172), 0);
}

// ---------------------------------------------------------------- menu combination

TEST(MenuComboLayout, WorkedExample) {
  const MenuComboLayout l = menu_combo_layout(420, 270);
  EXPECT_EQ(l.tab_y, 42);
  EXPECT_EQ(l.content_top, 82);
  EXPECT_EQ(l.btn_row_y, 236);
  EXPECT_RECT(l.area, 16, 82, 388, 140);
  // pct is 1% of the area width, 388 / 100. Both coordinates of a button centre are scaled by it.
  EXPECT_DOUBLE_EQ(l.pct, 3.88);
  // The N64 A button is centred at (303, 202): a 28-pixel picture's rectangle.
  const SDL_Rect a = menu_combo_button_rect(l, 74, 31, 28, 28);
  // The centre is 16 + 74 x 3.88 = 303.12 and 82 + 31 x 3.88 = 202.28. Subtracting half the size
  // and truncating gives 289 and 188.
  EXPECT_RECT(a, 289, 188, 28, 28);
  // An odd size rounds toward zero on both edges.
  EXPECT_RECT(menu_combo_button_rect(l, 74, 31, 27, 27), 289, 188, 27, 27);
  EXPECT_EQ(menu_combo_layout(420, 150).area.h, 80);  // never below 80
  // N64's 21-pixel text gets the 60 floor. GameCube's 56 grows to 76.
  EXPECT_EQ(menu_combo_tab_width(fixed7("N64")), 60);
  EXPECT_EQ(menu_combo_tab_width(fixed7("GameCube")), 76);
}

TEST(MenuComboTables, ButtonsPathsAndRoundness) {
  std::size_t total = 0;
  for (const auto& c : menu_combo_controllers()) total += menu_combo_buttons(c.key).size();
  // 12 + 14 + 15 = 41, so the remaining controllers, SNES included, list no buttons.
  EXPECT_EQ(total, 41u);
  EXPECT_EQ(menu_combo_buttons("GC").size(), 12u);
  EXPECT_EQ(menu_combo_buttons("N64").size(), 14u);
  EXPECT_EQ(menu_combo_buttons("WCC").size(), 15u);
  EXPECT_TRUE(menu_combo_buttons("SNES").empty());
  // Image paths lowercase the name and turn "-" into "_" under images/buttons/ and the controller
  // key.
  EXPECT_EQ(_get_button_image_path("N64", "C-left"), "images/buttons/N64/c_left.png");
  EXPECT_EQ(_get_button_image_path("WCC", "Zl"), "images/buttons/WCC/zl.png");
  const struct {
    const char* key;
    std::vector<const char*> round;
  } rounds[] = {{"N64", {"A", "B", "Start", "C-up", "C-down", "C-left", "C-right"}},
                {"GC", {"A", "B", "Start"}},
                {"WCC", {"A", "B", "X", "Y", "Plus", "Minus", "Home"}}};
  for (const auto& r : rounds) {
    std::size_t n = 0;
    // The count of buttons flagged round must equal the names listed, and each listed name must
    // also test as round.
    for (const auto& b : menu_combo_buttons(r.key)) n += b.round;
    EXPECT_EQ(n, r.round.size()) << r.key;
    for (const char* name : r.round) EXPECT_TRUE(menu_combo_is_round(r.key, name)) << r.key << " " << name;
  }
}

TEST(MenuComboHitTest, CirclesAndRectangles) {
  const SDL_Rect r{100, 100, 20, 20};  // centre (110, 110), radius 10
  const struct {
    const char* key;
    const char* btn;
    int x, y;
    bool hit;
  } cases[] = {
      {"N64", "A", 110, 110, true},
      {"N64", "A", 120, 110, true},    // on the circle's border
      {"N64", "A", 101, 101, false},   // a corner: inside the rectangle, outside the circle
      {"N64", "Z", 101, 101, true},    // the same point on a rectangular button
      {"N64", "Z", 120, 110, false},   // right edge excluded
      {"N64", "Z", 100, 100, true},    // left and top edges included
      {"GC", "X", 101, 101, true},     // X is rectangular on GameCube ...
      {"WCC", "X", 101, 101, false},   // ... and round on the Classic Controller
  };
  // Round buttons use the inscribed circle, border included. Rectangles are half-open: left and
  // top edges are inside, right and bottom are not.
  for (const auto& c : cases)
    EXPECT_EQ(_menu_combo_hit_test(r, c.key, c.btn, c.x, c.y), c.hit) << c.key << " " << c.btn << " " << c.x << "," << c.y;
  // A tiny picture still has a radius of 1.
  EXPECT_TRUE(_menu_combo_hit_test(SDL_Rect{0, 0, 1, 1}, "GC", "A", 1, 0));
}

// ---------------------------------------------------------------- port error

TEST(PortError, HintFollowsThePermissionKeywords) {
  const struct {
    const char* error;
    bool hint;
  } cases[] = {
      {"[Errno 13] Permission denied: '/dev/ttyACM0'", true},
      {"could not open port: PERMISSION DENIED", true},
      {"Access Denied", true},
      {"Access is denied.", true},
      {"errno 13", true},
      {"No such file or directory", false},
      {"Device or resource busy", false},
  };
  // Keywords match in any letter case ("PERMISSION DENIED", "Access is denied.", "errno 13"). A
  // permission error yields exactly one hint line and any other error none.
  for (const auto& c : cases) {
    EXPECT_EQ(is_port_permission_error(c.error), c.hint) << c.error;
    EXPECT_EQ(port_error_hint_lines(c.error).size(), c.hint ? 1u : 0u);
  }
  EXPECT_EQ(port_error_hint_lines("Permission denied"),
            (std::vector<std::string>{"Add your user to the dialout group, then log in again."}));
}

TEST(PortError, WrapAndHeight) {
  const struct {
    std::string text;
    int max_w;
    std::vector<std::string> want;
  } cases[] = {
      {"one two three", 91, {"one two three"}},            // 13 x 7 fits exactly
      {"one two three", 90, {"one two", "three"}},
      {"  one \t two\n", 200, {"one two"}},                // runs of whitespace
      {"a /dev/serial/by-id/very-long b", 70, {"a", "/dev/serial/by-id/very-long", "b"}},  // overflows whole
      {"", 100, {""}},
      {"   ", 100, {"   "}},
  };
  // Whitespace runs collapse to single spaces between words. A word wider than max_w gets a line
  // of its own, unbroken. Empty input gives one empty line, and spaces-only input comes back
  // unchanged.
  for (const auto& c : cases) EXPECT_EQ(_wrap(fixed7, c.text, c.max_w), c.want) << "'" << c.text << "'";
  // Title 34 + 16 + lh + 6 + 2 lh + 10 + lh + 10 + 26 + 8 + 4 with lh 15.
  EXPECT_EQ(port_error_content_height(15, 2, 1), 34 + 16 + 15 + 6 + 30 + 10 + 15 + 10 + 26 + 8 + 4);
  // With no hint lines their term is 0, but the 10-pixel gap after it stays.
  EXPECT_EQ(port_error_content_height(15, 1, 0), 34 + 16 + 15 + 6 + 15 + 10 + 0 + 10 + 26 + 8 + 4);
}

}  // namespace
}  // namespace tavrel
