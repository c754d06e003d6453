// Drawing a skin onto an off-screen surface: fill and under-colour, pressed and
// released buttons, stick offsets and dead zones, analog bar fills, layering, clipping.

#include "skin_fixture.h"

namespace tavrel::test {
namespace {

using namespace skins;

// Distinct colours, so same_rgb can tell which image or fill a pixel came from.
constexpr Color4 GRAY{50, 50, 50, 255};
constexpr Color4 RED{255, 0, 0, 255};
constexpr Color4 BLUE{0, 0, 255, 255};
constexpr Color4 GREEN{0, 255, 0, 255};

class SkinRender : public ::testing::Test {
 protected:
  // Backgrounds are 200 by 100, so every element position below lies on or off this area.
  void SetUp() override {
    write_png(dir.path() / "bg.png", 200, 100, GRAY);
    // Left half fully transparent, right half opaque gray.
    std::vector<Color4> half(200 * 100, GRAY);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) half[static_cast<std::size_t>(y * 200 + x)] = {0, 0, 0, 0};
    }
    write_png_pixels(dir.path() / "half.png", 200, 100, half);
    write_png(dir.path() / "red.png", 10, 10, RED);
    write_png(dir.path() / "blue.png", 10, 10, BLUE);
    // A bar whose column i has red component i, so that drawn columns can be told apart.
    std::vector<Color4> grad(100 * 10);
    for (int y = 0; y < 10; ++y) {
      // The red channel carries the column index (0 to 99) and green is 255, which marks bar
      // pixels apart from the gray background (green 50) and the prefill (green 2).
      for (int x = 0; x < 100; ++x) grad[static_cast<std::size_t>(y * 100 + x)] = {static_cast<Uint8>(x), 255, 0, 255};
    }
    write_png_pixels(dir.path() / "grad.png", 100, 10, grad);
    // The same, transposed: row i has red component i.
    std::vector<Color4> vgrad(10 * 100);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 10; ++x) vgrad[static_cast<std::size_t>(y * 10 + x)] = {static_cast<Uint8>(y), 255, 0, 255};
    }
    write_png_pixels(dir.path() / "vgrad.png", 10, 100, vgrad);
  }

  // Each call writes a new skinN.xml, so several skins in one test do not overwrite each other;
  // the default background is opaque gray with a blue fill colour.
  std::unique_ptr<Skin> make(const std::string& type, const std::string& body,
                             const std::string& bg = R"(<background name="A" image="bg.png" color="#0000FF"/>)") {
    const fs::path folder = dir.path();
    write_text(folder / ("skin" + std::to_string(++count) + ".xml"),
               "<skin name=\"R\" type=\"" + type + "\">" + bg + body + "</skin>");
    auto s = std::make_unique<Skin>((folder / ("skin" + std::to_string(count) + ".xml")).string(), dir.str());
    EXPECT_TRUE(s->success);
    return s;
  }
  // The surface matches the first background and is prefilled with (1,2,3), so any pixel render
  // leaves untouched stands out; format lets tests repeat a check in other channel orders.
  SurfacePtr draw(Skin& s, const SkinRenderOptions& o = {}, Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
    const Background& bg = s.backgrounds[0];
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, format));
    SDL_FillRect(out.get(), nullptr, SDL_MapRGB(out->format, 1, 2, 3));
    s.render(out.get(), bg, o);
    return out;
  }
  // The first and last column on row y whose colour matches c; -1 when none.
  static std::pair<int, int> span_of(SDL_Surface* surf, int y, Color4 c) {
    int first = -1, last = -1;
    for (int x = 0; x < surf->w; ++x) {
      if (same_rgb(pixel_at(surf, x, y), c)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
  // A 10 by 10 blue stick resting at (100,40) with ranges 30 and 20.
  static std::string stick(const std::string& xname, const std::string& yname, const std::string& extra = "") {
    return "<stick xname=\"" + xname + "\" yname=\"" + yname +
           "\" image=\"blue.png\" x=\"100\" y=\"40\" xrange=\"30\" yrange=\"20\" " + extra + "/>";
  }

  TempDir dir;
  int count = 0;
};

// The same picture is expected in all three pixel formats; a pressed button draws its image and a
// released one draws nothing, leaving the background.
TEST_F(SkinRender, PressedAndReleasedButtons) {
  for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888}) {
    auto s = make("nes", R"(<button name="a" image="red.png" x="10" y="10"/>
                            <button name="b" image="red.png" x="30" y="10"/>)");
    // On this nes skin the top bit of the first byte is button a and the next bit is b.
    CtrlBits bits = bits_of({0x80});  // a pressed
    s->parsePacket(bits);
    auto out = draw(*s, {}, format);
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), 15, 15), RED));
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), 35, 15), GRAY));
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), 5, 5), GRAY));
    // A new packet replaces the whole state, so a is released by it.
    s->parsePacket(bits_of({0x40}));  // b pressed, a released
    out = draw(*s, {}, format);
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), 15, 15), GRAY));
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), 35, 15), RED));
  }
}

// Transparent background pixels take the background's colour, or bg_under_color when given; opaque
// pixels are unchanged, and an opaque background hides the under-colour completely.
TEST_F(SkinRender, FillAndUnderColour) {
  auto s = make("nes", "", R"(<background name="H" image="half.png" color="#0000FF"/>)");
  ASSERT_TRUE(s->backgrounds[0].has_transparency);
  auto out = draw(*s);
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 10, 10), BLUE));
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 150, 10), GRAY));
  out = draw(*s, {.bg_under_color = Rgb{0, 255, 0}});
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 10, 10), GREEN));
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 150, 10), GRAY));

  auto opaque = make("nes", "");
  out = draw(*opaque, {.bg_under_color = Rgb{0, 255, 0}});
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 10, 10), GRAY));
}

// The stick is drawn at its rest position plus value times range over 128, kept fractional and cut
// to a whole pixel at the end: 127 gives 100 + 29.77 = 129.77, so 129, and -127 gives 70.23, so
// 70; a positive y moves up and each reverse flag mirrors its axis.
TEST_F(SkinRender, StickOffsets) {
  struct Case {
    int xv, yv;
    bool xreverse, yreverse;
    int left, top;
  };
  const Case cases[] = {
      {0, 0, false, false, 100, 40},    {127, 0, false, false, 129, 40}, {-127, 0, false, false, 70, 40},
      {-128, 0, false, false, 70, 40},  {127, 0, true, false, 70, 40},   {-127, 0, true, false, 129, 40},
      {0, 64, false, false, 100, 30},   {0, -64, false, false, 100, 50}, {0, 64, false, true, 100, 50},
      {0, 127, false, false, 100, 20},  // 40 - 19.84 = 20.16, cut to 20
  };
  for (const auto& c : cases) {
    auto s = make("gamecube", stick("lstick_x", "lstick_y",
                                    std::string(c.xreverse ? "xreverse=\"yes\" " : "") +
                                        (c.yreverse ? "yreverse=\"yes\"" : "")));
    s->setStickXValue("lstick_x", c.xv);
    s->setStickYValue("lstick_y", c.yv);
    auto out = draw(*s);
    const int want_top = c.top;
    SCOPED_TRACE(std::to_string(c.xv) + "," + std::to_string(c.yv));
    // The left edge on a row inside the image and a blue top row with no blue above it pin both
    // coordinates.
    EXPECT_EQ(span_of(out.get(), want_top + 5, BLUE).first, c.left);
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), c.left, want_top), BLUE));
    EXPECT_FALSE(same_rgb(pixel_at(out.get(), c.left, want_top - 1), BLUE));
  }
}

// With the n64 zone of 8, x values of ±8 rest and 9 moves by the full 9 * 30 / 128; the gc zone
// acts on lstick and also on cstick, each axis alone (x 5 rests while y 40 moves), while the
// C-stick zone leaves lstick alone; the gc zone does not reach a classic controller, and the n64
// zone does not reach lstick_x on an n64 skin.
TEST_F(SkinRender, DeadZones) {
  struct Case {
    const char* type;
    const char* xname;
    const char* yname;
    int xv, yv;
    SkinRenderOptions opts;
    int left, top;
  };
  const Case cases[] = {
      {"n64", "stick_x", "stick_y", 8, 0, {.n64_dz_en = true, .n64_dz = 8}, 100, 40},
      {"n64", "stick_x", "stick_y", -8, 0, {.n64_dz_en = true, .n64_dz = 8}, 100, 40},
      {"n64", "stick_x", "stick_y", 9, 0, {.n64_dz_en = true, .n64_dz = 8}, 102, 40},   // 9 * 30 / 128 = 2.1
      {"n64", "stick_x", "stick_y", 8, 0, {.n64_dz_en = false, .n64_dz = 8}, 101, 40},  // 8 * 30 / 128 = 1.9
      {"gamecube", "lstick_x", "lstick_y", 5, 40, {.gc_dz_en = true, .gc_dz = 10}, 100, 33},  // 40 - 40 * 20 / 128 = 33.75
      {"gamecube", "lstick_x", "lstick_y", 5, 0, {.gc_dz_en = false, .gc_c_dz_en = true, .gc_c_dz = 10}, 101, 40},
      {"gamecube", "cstick_x", "cstick_y", 5, 0, {.gc_dz_en = false, .gc_c_dz_en = true, .gc_c_dz = 10}, 100, 40},
      {"gamecube", "cstick_x", "cstick_y", 5, 0, {.gc_dz_en = true, .gc_dz = 10}, 101, 40},
      {"classiccontroller", "lstick_x", "lstick_y", 5, 0, {.gc_dz_en = true, .gc_dz = 10}, 101, 40},
      {"n64", "lstick_x", "lstick_y", 5, 0, {.n64_dz_en = true, .n64_dz = 10}, 101, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.xname + " " + std::to_string(c.xv) + "," + std::to_string(c.yv));
    auto s = make(c.type, stick(c.xname, c.yname));
    s->setStickXValue(c.xname, c.xv);
    s->setStickYValue(c.yname, c.yv);
    auto out = draw(*s, c.opts);
    EXPECT_EQ(span_of(out.get(), c.top + 5, BLUE).first, c.left);
    EXPECT_TRUE(same_rgb(pixel_at(out.get(), c.left, c.top), BLUE));
    EXPECT_FALSE(same_rgb(pixel_at(out.get(), c.left, c.top - 1), BLUE));
  }
}

TEST_F(SkinRender, AnalogBarFills) {
  struct Case {
    const char* direction;
    int value;
    bool reverse;
    int first, last;  // drawn span on the surface (x for left/right, y for up/down); -1 none
    int first_red;    // red component (image column or row) at the first drawn pixel
  };
  const Case cases[] = {
      {"right", 0, false, -1, -1, 0},    {"right", 255, false, 20, 119, 0}, {"right", 128, false, 20, 69, 0},
      {"left", 128, false, 69, 119, 49}, {"left", 255, false, 20, 119, 0},  {"left", 0, false, -1, -1, 0},
      {"right", 0, true, 20, 119, 0},    {"right", 255, true, -1, -1, 0},
      {"down", 128, false, 0, 49, 0},    {"up", 128, false, 49, 99, 49},    {"up", 255, false, 0, 99, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.value) + (c.reverse ? " reversed" : ""));
    const bool horizontal = std::string(c.direction) == "right" || std::string(c.direction) == "left";
    const std::string el = std::string("<analog name=\"trig_l\" direction=\"") + c.direction + "\" image=\"" +
                           (horizontal ? "grad.png\" x=\"20\" y=\"80\"" : "vgrad.png\" x=\"150\" y=\"0\"") +
                           (c.reverse ? " reverse=\"1\"" : "") + "/>";
    auto s = make("gamecube", el);
    s->setAnalogValue("trig_l", c.value);
    auto out = draw(*s);
    int first = -1, last = -1;
    // Bars are scanned along row 85 or column 155, inside the 10-pixel-thick image, and counted by
    // their green of 255.
    const int n = horizontal ? out->w : out->h;
    for (int i = 0; i < n; ++i) {
      const Color4 p = horizontal ? pixel_at(out.get(), i, 85) : pixel_at(out.get(), 155, i);
      if (p.g == 255) {
        if (first < 0) first = i;
        last = i;
      }
    }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    if (first >= 0) {
      const Color4 p = horizontal ? pixel_at(out.get(), first, 85) : pixel_at(out.get(), 155, first);
      EXPECT_EQ(p.r, c.first_red);
    }
  }
}

// A bar that starts outside the surface: its drawn position is x + W - w cut toward
// zero as a whole, so it can lie one pixel right of x plus the cut source edge.
TEST_F(SkinRender, AnalogBarsStartingOutsideTheSurface) {
  struct Case {
    const char* direction;
    int pos;           // x for "left", y for "up"
    int first, last;   // drawn span on the surface
    int first_red;     // image column (or row) at the first drawn pixel
  };
  const Case cases[] = {
      {"left", -60, 0, 40, 59},   // -60 + 49.8 = -10.2, cut to -10: column 49 at -10
      {"left", -20, 29, 79, 49},  // -20 + 49.8 = 29.8, cut to 29
      {"up", -60, 0, 40, 59},
  };
  // Every case here draws part of its bar, so the first drawn pixel always exists for the colour
  // check.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " at " + std::to_string(c.pos));
    const bool horizontal = std::string(c.direction) == "left";
    const std::string at = horizontal ? "x=\"" + std::to_string(c.pos) + "\" y=\"80\""
                                      : "x=\"150\" y=\"" + std::to_string(c.pos) + "\"";
    auto s = make("gamecube", std::string("<analog name=\"trig_l\" direction=\"") + c.direction + "\" image=\"" +
                                  (horizontal ? "grad.png" : "vgrad.png") + "\" " + at + "/>");
    s->setAnalogValue("trig_l", 128);
    auto out = draw(*s);
    int first = -1, last = -1;
    const int n = horizontal ? out->w : out->h;
    for (int i = 0; i < n; ++i) {
      const Color4 p = horizontal ? pixel_at(out.get(), i, 85) : pixel_at(out.get(), 155, i);
      if (p.g == 255) {
        if (first < 0) first = i;
        last = i;
      }
    }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    ASSERT_GE(first, 0);
    const Color4 p = horizontal ? pixel_at(out.get(), first, 85) : pixel_at(out.get(), 155, first);
    EXPECT_EQ(p.r, c.first_red);
  }
}

// Buttons outside the skin type's own set (home and rstick on a gamecube skin) are not drawn; one
// setButtonValue sets both buttons named "a", but the one targeted at B stays hidden on background
// A; from 0.5 presses at 64 and not at 63.
TEST_F(SkinRender, RangeButtonsValidityAndBackgroundFilters) {
  auto s = make("gamecube", R"(<button name="home" image="red.png" x="0" y="0"/>
      <button name="a" image="red.png" x="20" y="0" target="B"/>
      <button name="a" image="red.png" x="40" y="0" ignore="B"/>
      <rangebutton name="lstick_x" image="red.png" x="60" y="0" from="0.5"/>
      <rangebutton name="rstick_x" image="red.png" x="80" y="0" from="-1"/>)");
  // A character '1' marks a button as pressed.
  s->setButtonValue("home", '1');
  s->setButtonValue("a", '1');
  s->setRangebuttonValue("lstick_x", 64);
  s->setRangebuttonValue("rstick_x", 0);
  auto out = draw(*s);
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 5, 5), GRAY)) << "home is not drawn on a gamecube skin";
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 25, 5), GRAY)) << "only on background B";
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 45, 5), RED));
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 65, 5), RED));
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 85, 5), GRAY)) << "rstick is not drawn on a gamecube skin";
  s->setRangebuttonValue("lstick_x", 63);
  out = draw(*s);
  EXPECT_TRUE(same_rgb(pixel_at(out.get(), 65, 5), GRAY));
}

// The detail covers the stick even though the stick comes later in the file, and the counter is
// drawn over everything; the edge button and the detail at (-5,-5) are clipped to the surface, and
// the far detail must leave the rest of the picture intact.
TEST_F(SkinRender, LayeringClippingAndCounters) {
  auto s = make("gamecube", R"(<counter name="a" x="100" y="40" size="40" prefix="#"/>
      <detail name="d" image="red.png" x="100" y="40"/>
      <stick xname="lstick_x" yname="lstick_y" image="blue.png" x="100" y="40" xrange="30" yrange="20"/>
      <button name="a" image="blue.png" x="195" y="95"/>
      <detail name="edge" image="red.png" x="-5" y="-5"/>
      <detail name="far" image="red.png" x="2000000000" y="-2000000000"/>)");
  s->setButtonValue("a", '1');
  auto with = draw(*s);
  auto without = draw(*s, {.show_counters = false});
  EXPECT_TRUE(same_rgb(pixel_at(without.get(), 105, 45), RED)) << "the detail covers the stick";
  EXPECT_TRUE(same_rgb(pixel_at(with.get(), 199, 99), BLUE)) << "clipped at the edge";
  EXPECT_TRUE(same_rgb(pixel_at(with.get(), 0, 0), RED));
  EXPECT_TRUE(same_rgb(pixel_at(with.get(), 4, 4), RED));
  EXPECT_TRUE(same_rgb(pixel_at(with.get(), 5, 5), GRAY));
  int differing = 0;
  // This region is where the size-40 counter label is drawn.
  for (int y = 40; y < 90; ++y) {
    for (int x = 100; x < 160; ++x) {
      if (!same_rgb(pixel_at(with.get(), x, y), pixel_at(without.get(), x, y))) ++differing;
    }
  }
  EXPECT_GT(differing, 20) << "the counter is drawn over everything";
  // The counter named "a" counts presses of button a.
  EXPECT_EQ(s->counters[0].value, 1);
  s->setButtonValue("a", '\0');
  s->setButtonValue("a", '1');
  draw(*s, {.show_counters = false});
  EXPECT_EQ(s->counters[0].value, 2) << "counters go on counting while hidden";
}

// Rendering twice with no change in state gives byte-identical pixels, counter label included.
TEST_F(SkinRender, SameStateSamePicture) {
  auto s = make("nes", R"(<button name="a" image="red.png" x="10" y="10"/><counter name="a" x="0" y="0"/>)");
  s->parsePacket(bits_of({0x80}));
  auto one = draw(*s);
  auto two = draw(*s);
  ASSERT_EQ(one->pitch, two->pitch);
  EXPECT_EQ(std::memcmp(one->pixels, two->pixels, static_cast<std::size_t>(one->pitch * one->h)), 0);
}

}  // namespace
}  // namespace tavrel::test
