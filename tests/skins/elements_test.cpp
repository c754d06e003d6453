// Element records built from attribute maps: required attributes, image lookup and
// scaling, background filters, range tests, and the counters' press counting.

#include "skin_fixture.h"
#include "skins/font_lock.h"

namespace tavrel::test {
namespace {

using namespace skins;

// img/a.png is 4 by 3, and folder.png is made a folder so an image attribute can name something
// that exists but is not a file.
class SkinElements : public ::testing::Test {
 protected:
  void SetUp() override {
    write_png(dir.path() / "img" / "a.png", 4, 3, {255, 0, 0, 255});
    fs::create_directories(dir.path() / "folder.png");
  }
  // A minimal valid attribute set; entries in extra replace or add to it.
  Attrs base(Attrs extra = {}) const {
    Attrs a{{"image", "img/a.png"}, {"name", "a"}, {"x", "10"}, {"y", "20"}};
    for (auto& [k, v] : extra) a[k] = v;
    return a;
  }
  TempDir dir;
};

// Width and height scale the 4 by 3 image to 8 by 6, while unknown attributes and a "dir"
// attribute are ignored and the image still comes from the folder passed in; without target or
// ignore, targets is an empty optional.
TEST_F(SkinElements, DetailReadsPositionSizeAndScales) {
  Detail d(dir.str(), base({{"width", "8"}, {"height", "6"}, {"unknown", "ignored"}, {"dir", "/elsewhere"}}));
  ASSERT_TRUE(d.success);
  EXPECT_EQ(d.name, "a");
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.width, 8);
  EXPECT_EQ(d.height, 6);
  ASSERT_TRUE(d.img);
  EXPECT_EQ(d.img->w, 8);
  EXPECT_EQ(d.img->h, 6);
  EXPECT_FALSE(d.targets.has_value());
  EXPECT_TRUE(d.ignores.empty());
}

// Three outcomes: success, a record with success false, or a thrown SkinError; the table shows
// that a non-integer word or decimal only fails the record, while a double minus, an overflowing
// number, a missing image, a folder as image and widths or heights of 0, 16385 or below zero
// throw; blanks inside a number are accepted, and a width that is a word keeps the image's own
// width.
TEST_F(SkinElements, RequiredAttributesAndNumbers) {
  struct Case {
    const char* what;
    Attrs attrs;
    bool loaded;
    bool warned;  // "Warning - Error constructing" is not written here: the record only throws
    bool throws;
  };
  Attrs no_name = base();
  no_name.erase("name");
  Attrs no_image = base();
  no_image.erase("image");
  const Case cases[] = {
      {"plain", base(), true, false, false},
      {"negative x", base({{"x", "-5"}}), true, false, false},
      {"x with blanks", base({{"x", " 1 5 "}}), true, false, false},
      {"decimal x", base({{"x", "12.5"}}), false, false, false},
      {"word y", base({{"y", "top"}}), false, false, false},
      {"double minus x", base({{"x", "--5"}}), false, false, true},
      {"huge x", base({{"x", "99999999999"}}), false, false, true},
      {"no name", no_name, false, false, false},
      {"no image", no_image, false, false, true},
      {"image is a folder", base({{"image", "folder.png"}}), false, false, true},
      {"word width keeps image width", base({{"width", "wide"}}), true, false, false},
      {"zero width", base({{"width", "0"}}), false, false, true},
      {"giant width", base({{"width", "16385"}}), false, false, true},
      {"negative height", base({{"height", "-3"}}), false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.throws) {
      EXPECT_THROW(Detail(dir.str(), c.attrs), SkinError);
      continue;
    }
    Detail d(dir.str(), c.attrs);
    EXPECT_EQ(d.success, c.loaded);
  }
  // Negative positions are kept, and a width given as a word falls back to the image width of 4.
  Detail neg(dir.str(), base({{"x", "-5"}}));
  EXPECT_EQ(neg.x, -5);
  Detail word(dir.str(), base({{"width", "wide"}}));
  EXPECT_EQ(word.width, 4);
}

// Each element kind warns exactly once when its image is missing, naming itself and the full path
// with the backslash turned into a slash, and comes out with success false.
TEST_F(SkinElements, MissingImageWarnsWithKindAndPath) {
  struct Case {
    const char* kind;
    std::function<bool(const Attrs&)> build;
  };
  const std::string d = dir.str();
  const Case cases[] = {
      {"Detail", [&](const Attrs& a) { return Detail(d, a).success; }},
      {"Button", [&](const Attrs& a) { return Button(d, a).success; }},
      {"Rangebutton", [&](const Attrs& a) { return Rangebutton(d, a).success; }},
      {"Stick", [&](const Attrs& a) { return Stick(d, a).success; }},
      {"Analog", [&](const Attrs& a) { return Analog(d, a).success; }},
  };
  for (const auto& c : cases) {
    // A fresh capture per kind, so each check sees only that constructor's warnings.
    WarningCapture w;
    EXPECT_FALSE(c.build(base({{"image", "img\\gone.png"}})));
    EXPECT_EQ(w.lines(), std::vector<std::string>{std::string("Warning - ") + c.kind +
                                                  " image not found: " + d + "/img/gone.png"});
  }
}

// Single and doubled backslashes and a different letter case all reach the same file.
TEST_F(SkinElements, WindowsSeparatorsAndLetterCaseFindTheImage) {
  write_png(dir.path() / "GCN_Buttons" / "A.png", 2, 2, {0, 0, 255, 255});
  for (const char* image : {"GCN_Buttons\\A.png", "GCN_Buttons\\\\A.png", "gcn_buttons/a.PNG", "GCN_Buttons/A.png"}) {
    Button b(dir.str(), base({{"image", image}}));
    EXPECT_TRUE(b.success) << image;
  }
}

// Without target or ignore an element shows on every background, even one with an empty name;
// target is split on ";" without trimming and with case, so " B" matches and "B" does not; when
// target is present ignore is not consulted, an empty target counts as absent, and "A;" leaves an
// empty entry that matches an empty background name.
TEST_F(SkinElements, BackgroundFilter) {
  struct Case {
    Attrs extra;
    std::vector<std::pair<std::string, bool>> expect;
  };
  const Case cases[] = {
      {{}, {{"A", true}, {"", true}}},
      {{{"target", "A;B"}}, {{"A", true}, {"B", true}, {"C", false}, {"a", false}}},
      {{{"target", "A; B"}}, {{"A", true}, {"B", false}, {" B", true}}},
      {{{"ignore", "A;B"}}, {{"A", false}, {"B", false}, {"C", true}}},
      {{{"target", "A"}, {"ignore", "A"}}, {{"A", true}, {"B", false}}},
      {{{"target", ""}, {"ignore", "B"}}, {{"A", true}, {"B", false}}},
      {{{"target", "A;"}}, {{"A", true}, {"", true}}},
  };
  for (const auto& c : cases) {
    Detail d(dir.str(), base(c.extra));
    ASSERT_TRUE(d.success);
    for (const auto& [bg, on] : c.expect) EXPECT_EQ(d.enabled(bg), on) << "bg '" << bg << "'";
  }
}

// The cases fit from and to being fractions scaled by 128 (0.5 gives 64, -0.5 gives -64, 1 gives
// 128), with the comma accepted as a decimal point; no bounds, empty bounds or from above to never
// press, an unreadable from counts as absent, and from alone has no upper end.
TEST_F(SkinElements, RangeButtonBounds) {
  struct Case {
    const char* from;  // nullptr: absent
    const char* to;
    std::vector<std::pair<int, bool>> expect;
  };
  const Case cases[] = {
      {nullptr, nullptr, {{0, false}, {-128, false}, {255, false}}},
      {"-1", "-0.5", {{-128, true}, {-64, true}, {-63, false}, {0, false}}},
      {"1", nullptr, {{127, false}, {128, true}, {255, true}}},
      {nullptr, "0,5", {{64, true}, {65, false}, {-128, true}}},
      {"abc", "0.5", {{-128, true}, {64, true}, {65, false}}},
      {"1", "0", {{0, false}, {64, false}, {128, false}}},
      {"", "", {{0, false}}},
  };
  for (const auto& c : cases) {
    Attrs extra;
    if (c.from) extra["from"] = c.from;
    if (c.to) extra["to"] = c.to;
    // Loading succeeds whatever the bounds, so they matter only to pressed().
    Rangebutton r(dir.str(), base(extra));
    ASSERT_TRUE(r.success);
    for (const auto& [v, on] : c.expect) {
      // The value is set directly, so pressed() reads only the current value.
      r.value = v;
      EXPECT_EQ(r.pressed(), on) << (c.from ? c.from : "-") << ".." << (c.to ? c.to : "-") << " at " << v;
    }
  }
}

// A stick takes xname and yname instead of name; yrange may be negative, "yes" turns a reverse
// flag on and an empty value leaves it off; a missing range or a decimal range fails the record.
TEST_F(SkinElements, StickAttributes) {
  Attrs s{{"image", "img/a.png"}, {"xname", "lstick_x"}, {"yname", "lstick_y"}, {"x", "1"},
          {"y", "2"}, {"xrange", "30"}, {"yrange", "-20"}, {"xreverse", "yes"}, {"yreverse", ""}};
  Stick st(dir.str(), s);
  ASSERT_TRUE(st.success);
  EXPECT_EQ(st.xname, "lstick_x");
  EXPECT_EQ(st.yrange, -20);
  EXPECT_TRUE(st.xreverse);
  EXPECT_FALSE(st.yreverse);
  Attrs no_yrange = s;
  no_yrange.erase("yrange");
  EXPECT_FALSE(Stick(dir.str(), no_yrange).success);
  Attrs bad_range = s;
  bad_range["xrange"] = "3.5";
  EXPECT_FALSE(Stick(dir.str(), bad_range).success);
}

// Only the four lower-case words load; a capital, another word, an empty value or no direction
// fails, and "on" counts as a true reverse.
TEST_F(SkinElements, AnalogDirectionsAndReverse) {
  for (const char* d : {"left", "right", "up", "down"}) {
    Analog a(dir.str(), base({{"direction", d}}));
    EXPECT_TRUE(a.success) << d;
    EXPECT_EQ(a.direction, d);
    EXPECT_FALSE(a.reverse);
  }
  for (const char* d : {"Left", "sideways", ""}) EXPECT_FALSE(Analog(dir.str(), base({{"direction", d}})).success) << d;
  EXPECT_FALSE(Analog(dir.str(), base()).success);
  EXPECT_TRUE(Analog(dir.str(), base({{"direction", "up"}, {"reverse", "on"}})).reverse);
}

// A counter has no image, so it is built from attributes alone, and name, x and y are its minimum.
class SkinCounters : public ::testing::Test {
 protected:
  static Attrs counter(Attrs extra = {}) {
    Attrs a{{"name", "a"}, {"x", "0"}, {"y", "0"}};
    for (auto& [k, v] : extra) a[k] = v;
    return a;
  }
};

// Defaults: size 12, "Arial", opaque black, antialias on, no threshold, and a label surface of
// nonzero width drawn at construction with a loaded font.
TEST_F(SkinCounters, DefaultsAndLabel) {
  Counter c(counter());
  ASSERT_TRUE(c.success);
  EXPECT_EQ(c.size, 12);
  EXPECT_EQ(c.font, "Arial");
  EXPECT_EQ(c.color, (Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(c.antialias);
  EXPECT_FALSE(c.threshold.has_value());
  ASSERT_TRUE(c.surface);
  EXPECT_GT(c.surface->w, 0);
  EXPECT_TRUE(c.label_font);
}

// "colour" wins over "color" when both are given (red, not blue); "#RRGGBB", "(r,g,b)" and colour
// names all parse; an empty antialias counts as on, "no" and a misspelt word as off; a word size
// falls back to 12, sizes 0 and 5000 throw, and a font list with no installed match still loads.
TEST_F(SkinCounters, Attributes) {
  Counter both(counter({{"colour", "#FF0000"}, {"color", "blue"}, {"prefix", "A: "}, {"suffix", "x"},
                        {"size", "20"}, {"font", "No Such Font, DejaVu Sans"}}));
  ASSERT_TRUE(both.success);
  EXPECT_EQ(both.color, (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(both.prefix, "A: ");
  EXPECT_EQ(both.size, 20);
  EXPECT_EQ(Counter(counter({{"color", "(0,0,0)"}})).color, (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Counter(counter({{"color", "gold"}})).color, (Rgba{255, 215, 0, 255}));
  EXPECT_TRUE(Counter(counter({{"antialias", ""}})).antialias);
  EXPECT_FALSE(Counter(counter({{"antialias", "no"}})).antialias);
  EXPECT_FALSE(Counter(counter({{"antialias", "ture"}})).antialias);
  EXPECT_EQ(Counter(counter({{"size", "big"}})).size, 12);
  EXPECT_TRUE(Counter(counter({{"font", "Nothing Installed Like This"}})).success);  // default font
  EXPECT_THROW(Counter(counter({{"size", "0"}})), SkinError);
  EXPECT_THROW(Counter(counter({{"size", "5000"}})), SkinError);
  EXPECT_FALSE(Counter(counter({{"x", "1.5"}})).success);
  Attrs no_name = counter();
  no_name.erase("name");
  EXPECT_FALSE(Counter(no_name).success);
}

// The cases fit fractions scaled by 128 for names containing "stick" and by 255 otherwise,
// truncated: 50% of a stick gives 64, 50% of a trigger gives 127 (from 127.5); "0.5" and "0,5"
// equal "50%", "100" is kept as given, and an unreadable or empty text gives no threshold while
// "%", "abc%" and an overflowing percent throw.
TEST_F(SkinCounters, Thresholds) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<int> threshold;
  };
  const Case cases[] = {
      {"lstick_x+", "50%", 64}, {"trig_l", "50%", 127}, {"lstick_x+", "0.5", 64}, {"l", "0,5", 127},
      {"lstick_x+", "100", 100}, {"l", "100", 100},     {"l", "high", std::nullopt}, {"l", "", std::nullopt},
      {"Stick", "50%", 127},  // "stick" is looked for with its case
  };
  for (const auto& c : cases) {
    Counter k(counter({{"name", c.name}, {"threshold", c.text}}));
    EXPECT_TRUE(k.success);
    EXPECT_EQ(k.threshold, c.threshold) << c.name << " " << c.text;
  }
  EXPECT_THROW(Counter(counter({{"threshold", "%"}})), SkinError);
  EXPECT_THROW(Counter(counter({{"threshold", "abc%"}})), SkinError);
  EXPECT_THROW(Counter(counter({{"threshold", "1e300%"}})), SkinError);
}

// Digital and analog presses are tracked separately, and only a press from the state where both
// are released counts: P gives 1, then PA, R and P add nothing because one flag is still set;
// after R and RA, PA gives 2.
TEST_F(SkinCounters, PressCounting) {
  Counter c(counter());
  ASSERT_TRUE(c.success);
  c.setPressed();
  c.setPressedAnalog();
  c.setReleased();
  c.setPressed();
  EXPECT_EQ(c.value, 1);
  c.setReleased();
  c.setReleasedAnalog();
  c.setPressedAnalog();
  EXPECT_EQ(c.value, 2);

  // Reset while held: shows 0 and counts again only after a release.
  const int width_at_2 = c.surface->w;
  // reset clears the count but keeps the press flags, so the held analog press cannot count until
  // it is released.
  c.reset();
  EXPECT_EQ(c.value, 0);
  EXPECT_TRUE(c.pressed_analog);
  c.setPressedAnalog();
  EXPECT_EQ(c.value, 0);
  c.setReleasedAnalog();
  c.setPressed();
  EXPECT_EQ(c.value, 1);
  // The label is redrawn when the value changes; the width check holds because the two digits have
  // equal width in this font.
  EXPECT_EQ(c.surface->w, width_at_2);  // "1" and "2" are as wide in this font
}

// Of all sixteen cases only a press from the fully released state adds one; releasing a flag that
// is not set changes nothing, and the value starts at 5 so the increase is measured, not the
// total.
TEST_F(SkinCounters, StateTable) {
  // (pressed, pressed_analog) before; operation; state after; whether it counts.
  enum Op { P, R, PA, RA };
  struct Case {
    bool p, pa;
    Op op;
    bool p2, pa2;
    int added;
  };
  const Case cases[] = {
      {false, false, P, true, false, 1},  {false, false, R, false, false, 0},
      {false, false, PA, false, true, 1}, {false, false, RA, false, false, 0},
      {true, false, P, true, false, 0},   {true, false, R, false, false, 0},
      {true, false, PA, true, true, 0},   {true, false, RA, true, false, 0},
      {false, true, P, true, true, 0},    {false, true, R, false, true, 0},
      {false, true, PA, false, true, 0},  {false, true, RA, false, false, 0},
      {true, true, P, true, true, 0},     {true, true, R, false, true, 0},
      {true, true, PA, true, true, 0},    {true, true, RA, true, false, 0},
  };
  Counter c(counter());
  for (const auto& k : cases) {
    c.pressed = k.p;
    c.pressed_analog = k.pa;
    c.value = 5;
    switch (k.op) {
      case P: c.setPressed(); break;
      case R: c.setReleased(); break;
      case PA: c.setPressedAnalog(); break;
      case RA: c.setReleasedAnalog(); break;
    }
    EXPECT_EQ(c.pressed, k.p2);
    EXPECT_EQ(c.pressed_analog, k.pa2);
    EXPECT_EQ(c.value, 5 + k.added);
  }
}

}  // namespace
}  // namespace tavrel::test
