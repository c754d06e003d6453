// The menu combination and type-count texts, as tables of text and value.

#include "logic/device_text.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Each row pairs a text with its expected parse; std::nullopt means the whole text must be
// rejected, not partly read.
struct ComboCase {
  const char* text;
  std::optional<MenuCombo> map;
};

// Button names split where a capital letter begins a new name, so "ZL" gives Z and L, and "ABC-up"
// gives A, B and C-up. A repeated key keeps only its last list ("GC:A,GC:B" gives B), while keys
// may be lower-case or empty. A trailing comma, a lower-case button start, a space, a second
// colon, a newline or a key with no colon rejects the text.
const ComboCase kComboParse[] = {
    {"WCC:ZlZrMinusPlus", MenuCombo{{"WCC", {"Zl", "Zr", "Minus", "Plus"}}}},
    {"GC:ZL", MenuCombo{{"GC", {"Z", "L"}}}},
    {"GC:D-upD-downStartHome", MenuCombo{{"GC", {"D-up", "D-down", "Start", "Home"}}}},
    {"GC:", MenuCombo{{"GC", {}}}},
    {"GC:A,GC:B", MenuCombo{{"GC", {"B"}}}},
    {"gc:A", MenuCombo{{"gc", {"A"}}}},
    {":A", MenuCombo{{"", {"A"}}}},
    {"N64:ABC-upC-downC-leftC-rightLR,GC:AXYLR",
     MenuCombo{{"N64", {"A", "B", "C-up", "C-down", "C-left", "C-right", "L", "R"}},
               {"GC", {"A", "X", "Y", "L", "R"}}}},
    {"", std::nullopt},
    {"GC:A,", std::nullopt},
    {"GC:a", std::nullopt},
    {"GC: A", std::nullopt},
    {"GC:A:B", std::nullopt},
    {"GC:A\n", std::nullopt},
    {"GC", std::nullopt},
    {"GC:A,N64", std::nullopt},
};

TEST(MenuComboText, ParsesOrRejectsWhole) {
  for (const auto& c : kComboParse) {
    SCOPED_TRACE(c.text);
    // The optionals are compared directly, so a rejected case passes only if the parser also
    // returns no value.
    EXPECT_EQ(_parse_menu_combo_payload(c.text), c.map);
  }
}

// Keys come out sorted whatever the build order, so N64 follows GC. An empty list still writes its
// key with a bare colon, and an empty map writes nothing.
TEST(MenuComboText, FormatsKeysInOrderAndKeepsEmptyLists) {
  const struct {
    MenuCombo map;
    const char* text;
  } cases[] = {
      {{{"N64", {"A", "B"}}, {"GC", {"Start"}}}, "GC:Start,N64:AB"},
      {{{"WCC", {}}, {"GC", {"Z", "L"}}}, "GC:ZL,WCC:"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_format_menu_combo_payload(c.map), c.text);
  }
}

TEST(MenuComboText, FormattedTextReadsBackAsTheSameLists) {
  const MenuCombo combo{{"GC", {"Zl", "Zr", "Z", "L", "R", "C-left", "D-right", "Plus", "Minus"}},
                        {"N64", {"Home", "Start", "A", "B", "X", "Y"}},
                        {"WCC", {}}};
  // Formatting then parsing must give back every list unchanged, including the empty WCC list and
  // two-letter names such as Zl.
  const auto back = _parse_menu_combo_payload(_format_menu_combo_payload(combo));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, combo);
}

TEST(MenuComboText, JsonFormRoundTrips) {
  const MenuCombo combo{{"GC", {"A", "B"}}, {"N64", {}}};
  const auto back = menu_combo_from_json(menu_combo_to_json(combo));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, combo);
  // A JSON array, or an object whose list holds numbers instead of strings, yields no value rather
  // than a partial map.
  EXPECT_FALSE(menu_combo_from_json(Json::array()).has_value());
  EXPECT_FALSE(menu_combo_from_json(Json{{"GC", {1, 2}}}).has_value());
}

struct CountCase {
  const char* text;
  TypeCounts map;
  const char* formatted;
};

// Keys are trimmed and upper-cased, so "gc" and "GC" merge and their counts add (2+3 gives 5). A
// negative count becomes 0, while a missing, fractional, non-numeric, doubly signed or overflowing
// count falls back to 1. Empty keys and empty entries are dropped. On output N64 and GC lead and
// the other keys follow alphabetically.
const CountCase kCounts[] = {
    {"N64:1,GC:2,WCC", {{"N64", 1}, {"GC", 2}, {"WCC", 1}}, "N64:1,GC:2,WCC:1"},
    {"GC", {{"GC", 1}}, "GC:1"},
    {"snes, nes:2, gc", {{"SNES", 1}, {"NES", 2}, {"GC", 1}}, "GC:1,NES:2,SNES:1"},
    {"WCC:1,N64:2", {{"WCC", 1}, {"N64", 2}}, "N64:2,WCC:1"},
    {"GC:2,gc:3", {{"GC", 5}}, "GC:5"},
    {"GC:-4", {{"GC", 0}}, "GC:0"},
    {"GC:+3", {{"GC", 3}}, "GC:3"},
    {"GC:2.5", {{"GC", 1}}, "GC:1"},
    {"GC:x, N64:", {{"GC", 1}, {"N64", 1}}, "N64:1,GC:1"},
    {"N64 : 2", {{"N64", 2}}, "N64:2"},
    {":3,,", {}, ""},
    {"", {}, ""},
    {",,", {}, ""},
    {"n64, gc:2", {{"N64", 1}, {"GC", 2}}, "N64:1,GC:2"},
    {"?:GetInputTypes", {{"?", 1}}, "?:1"},
    {"GC:--3", {{"GC", 1}}, "GC:1"},
    {"GC:99999999999999999999", {{"GC", 1}}, "GC:1"},
    {"ZZ:1,AA:2,GC:1", {{"ZZ", 1}, {"AA", 2}, {"GC", 1}}, "GC:1,AA:2,ZZ:1"},
};

TEST(TypeCountText, ParsesAndFormats) {
  for (const auto& c : kCounts) {
    SCOPED_TRACE(c.text);
    // Formatting is checked on the parsed map, so the expected text shows that normalised form and
    // not the input spelling.
    const TypeCounts parsed = _parse_type_counts(c.text);
    EXPECT_EQ(parsed, c.map);
    EXPECT_EQ(_format_type_counts(parsed), c.formatted);
  }
}

}  // namespace
}  // namespace tavrel
