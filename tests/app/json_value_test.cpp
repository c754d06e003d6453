// The one truth rule and the one whole-number rule that settings and dialog state share,
// as tables. The rows marked "was" are values that the earlier separate readers (the
// dialog actions, the key routing, the changelog box, the skin dialogs, the settings
// store) read differently from each other.

#include "app/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrel {
namespace {

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

TEST(JsonValue, TruthyIsFalseOnlyForNullFalseZeroAndTheEmptyText) {
  struct Case {
    const char* what;
    Json value;
    bool want;
  };
  const Case cases[] = {
      {"null", nullptr, false},
      {"false", false, false},
      {"0", 0, false},
      {"0.0", 0.0, false},
      {"-0.0", -0.0, false},
      {"unsigned 0", Json(std::uint64_t{0}), false},
      {"empty text", "", false},
      {"true", true, true},
      // was: true only for the boolean in the Escape rule of a forced offer
      {"1", 1, true},
      {"-1", -1, true},
      {"0.5", 0.5, true},
      {"NaN", std::nan(""), true},
      {"the text 0", "0", true},
      {"the text false", "false", true},
      {"a blank", " ", true},
      // was: false for the dialog state and for settings; anything else is true
      {"empty list", Json::array(), true},
      {"empty map", Json::object(), true},
      {"list", Json::array({0}), true},
      {"map", Json{{"a", 0}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_truthy(c.value), c.want) << c.what;
    // Settings keep their maps in file order; the rule is the same.
    EXPECT_EQ(json_truthy(OrderedJson(c.value)), c.want) << c.what << " (ordered)";
  }
}

TEST(JsonValue, IntegerOfEveryKindOfValue) {
  struct Case {
    const char* what;
    Json value;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"integer", 7, 7},
      {"negative", -7, -7},
      {"largest", I64_MAX, I64_MAX},
      {"smallest", I64_MIN, I64_MIN},
      // was: 1 and 0 for the dialog actions, nothing for the key routing and the lists
      {"true", true, 1},
      {"false", false, 0},
      {"real", 2.9, 2},
      {"negative real", -2.9, -2},
      // was: 2^32 + 2 read as 2 by the key routing
      {"beyond 32 bits", Json(std::int64_t{4294967298}), 4294967298},
      // was: -1 for the dialog actions (wrapped)
      {"unsigned beyond 63 bits", Json(std::numeric_limits<std::uint64_t>::max()), I64_MAX},
      // was: undefined for the key routing, the changelog box and the skin lists
      {"huge real", 1e300, I64_MAX},
      {"huge negative real", -1e300, I64_MIN},
      {"2^63", 9223372036854775808.0, I64_MAX},
      {"-2^63", -9223372036854775808.0, I64_MIN},
      {"NaN", std::nan(""), std::nullopt},
      {"infinity", INFINITY, std::nullopt},
      // was: a number for the dialog actions only
      {"text", "12", 12},
      {"signed text", "-12", -12},
      // was: nothing for the dialog actions; the settings store reads it as 12
      {"text with blanks", " 12 ", 12},
      {"plus sign", "+12", 12},
      {"text beyond 64 bits", "99999999999999999999", I64_MAX},
      {"negative text beyond 64 bits", "-99999999999999999999", I64_MIN},
      {"real as text", "1.5", std::nullopt},
      {"word", "abc", std::nullopt},
      {"empty text", "", std::nullopt},
      {"null", nullptr, std::nullopt},
      {"list", Json::array({1}), std::nullopt},
      {"map", Json::object(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_integer(c.value), c.want) << c.what;
    EXPECT_EQ(json_integer(OrderedJson(c.value)), c.want) << c.what << " (ordered)";
    EXPECT_EQ(json_int(c.value, -5), c.want.value_or(-5)) << c.what;
  }
}

}  // namespace
}  // namespace tavrel
