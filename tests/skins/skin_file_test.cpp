// Reading skin files: the root, the controller type list, backgrounds, element lists,
// and every way a hand-written or hostile file can go wrong.

#include "skin_fixture.h"

namespace tavrel::test {
namespace {

using namespace skins;

// Each test gets a fresh TempDir that already holds bg.png (8x8 opaque black) and b.png (2x2 red),
// which most skin bodies below use as their background and element images.
class SkinFile : public ::testing::Test {
 protected:
  // SetUp runs before every test body, so any skin that refers to bg.png or b.png needs no image
  // setup of its own.
  void SetUp() override {
    write_png(dir.path() / "bg.png", 8, 8, {0, 0, 0, 255});
    write_png(dir.path() / "b.png", 2, 2, {255, 0, 0, 255});
  }
  // Writes skin.xml in the folder (relative to the test folder) and reads it.
  std::unique_ptr<Skin> load(const std::string& xml, const std::string& force = "", const std::string& sub = "") {
    // An empty sub means the test folder itself, otherwise a subfolder of it. The test folder
    // stays the base passed to Skin in both cases, so rel_dir is measured from it.
    const fs::path folder = sub.empty() ? dir.path() : dir.path() / sub;
    // skin.xml is overwritten on each call, so one test can load several skins from the same
    // folder; each Skin reads the text written just before it.
    write_text(folder / "skin.xml", xml);
    // force goes to the constructor as the wanted type. SelectedTypeAndForcedType shows that it
    // selects one type from the list, or fails the load when the list lacks it.
    return std::make_unique<Skin>((folder / "skin.xml").string(), dir.str(), force);
  }
  // The default body is one valid background, so skin_xml(type) alone loads exactly when the type
  // string yields a usable type.
  static std::string skin_xml(const std::string& type, const std::string& body = R"(<background name="Dark" image="bg.png"/>)") {
    // The type is escaped so that case strings with quotes or ampersands cannot break the
    // attribute; the skin name is always "Test".
    return "<skin name=\"Test\" type=\"" + xml_escape(type) + "\">" + body + "</skin>";
  }
  TempDir dir;
};

// The list parser splits on commas and semicolons and skips empty pieces, as in ";;n64,,;snes;"
// giving n64 and snes. It ignores case, spaces, underscores and hyphens, maps aliases such as "GC"
// or "Wii Classic" to one name, and keeps a type once after mapping, so "gc;gamecube" gives one
// entry. Unknown entries are dropped, and "nes/snes" stays one unknown piece.
TEST_F(SkinFile, ControllerTypeLists) {
  struct Case {
    const char* type;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"GC", {"gamecube"}},
      {"snes, nes", {"snes", "nes"}},
      {"gc;gamecube", {"gamecube"}},
      {"classic;controller", {"classiccontroller"}},
      {"Game Cube", {"gamecube"}},
      {"game_cube", {"gamecube"}},
      {"GAME-CUBE", {"gamecube"}},
      {"Wii Classic", {"classiccontroller"}},
      {"wii", {"classiccontroller"}},
      {";;n64,,;snes;", {"n64", "snes"}},
      {"WCC", {}},
      {"", {}},
      {"nes/snes", {}},
      {"xbox, nes", {"nes"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_skin_types(std::string_view(c.type)), c.types) << c.type;
  // A missing type attribute gives an empty list.
  EXPECT_TRUE(parse_skin_types(std::nullopt).empty());
  // canonical_skin_type still finds a known type in strings that the list parser rejects, such as
  // "nes/snes" or "x|GC". A string with no known type gives an empty result.
  EXPECT_EQ(canonical_skin_type(std::string_view("nes/snes")), "nes");
  EXPECT_EQ(canonical_skin_type(std::string_view("x|GC")), "gamecube");
  EXPECT_EQ(canonical_skin_type(std::string_view("WCC")), "");
}

// Without force the first listed type is selected. Forcing a type outside the list, such as n64
// against "snes, nes", fails the load, as does a list with no known type.
TEST_F(SkinFile, SelectedTypeAndForcedType) {
  struct Case {
    const char* type;
    const char* force;
    bool loaded;
    const char* selected;
  };
  const Case cases[] = {
      {"GC", "", true, "gamecube"},        {"snes, nes", "", true, "snes"},  {"snes, nes", "nes", true, "nes"},
      {"snes, nes", "n64", false, ""},     {"WCC", "", false, ""},           {"", "", false, ""},
      {"nes/snes", "", false, ""},         {"wiiclassiccontroller", "", true, "classiccontroller"},
  };
  for (const auto& c : cases) {
    auto s = load(skin_xml(c.type), c.force);
    EXPECT_EQ(s->success, c.loaded) << c.type << " / " << c.force;
    if (c.loaded) {
      // supported_types keeps the whole parsed list, whichever type was selected.
      EXPECT_EQ(s->type, c.selected);
      EXPECT_EQ(s->supported_types, parse_skin_types(std::string_view(c.type)));
    }
  }
}

// The root must be a lowercase skin element with name and type attributes and at least one usable
// background. XML that is not well-formed gives exactly one "Cannot parse XML <path>: " warning.
// Well-formed XML that breaks a skin rule fails with no warning.
TEST_F(SkinFile, RootRules) {
  struct Case {
    const char* what;
    std::string xml;
    bool loaded;
    bool warns;
  };
  // An empty name attribute passes; only a missing one fails. A duplicate attribute at any depth
  // counts as an XML error. Comments, processing instructions and blanks after the root are
  // accepted, and so are a BOM, CRLF line ends and a declared Latin-1 encoding.
  const Case cases[] = {
      {"ordinary", R"(<skin name="N" type="nes" author="Me"><background name="A" image="bg.png"/></skin>)", true, false},
      {"empty name passes", R"(<skin name="" type="nes"><background name="A" image="bg.png"/></skin>)", true, false},
      {"root named Skin", R"(<Skin name="N" type="nes"><background name="A" image="bg.png"/></Skin>)", false, false},
      {"no type", R"(<skin name="N"><background name="A" image="bg.png"/></skin>)", false, false},
      {"no name", R"(<skin type="nes"><background name="A" image="bg.png"/></skin>)", false, false},
      {"not well-formed", R"(<skin name="N" type="nes"><background name="A" image="bg.png"></skin>)", false, true},
      {"empty file", "", false, true},
      {"binary junk", std::string("\x00\xff\xfe<<>>", 7), false, true},
      {"no background", R"(<skin name="N" type="nes"></skin>)", false, false},
      {"only a comment", "<!-- nothing -->", false, true},
      {"two roots", R"(<skin name="N" type="nes"><background name="A" image="bg.png"/></skin><skin/>)", false, true},
      {"text before the root", R"(x<skin name="N" type="nes"><background name="A" image="bg.png"/></skin>)", false,
       true},
      {"text after the root", R"(<skin name="N" type="nes"><background name="A" image="bg.png"/></skin>junk)", false,
       true},
      {"duplicate attribute on the root", R"(<skin name="N" name="M" type="nes"><background name="A" image="bg.png"/></skin>)",
       false, true},
      {"duplicate attribute deep down",
       R"(<skin name="N" type="nes"><background name="A" image="bg.png"/><g><b x="1" x="2"/></g></skin>)", false, true},
      {"comment, processing instruction and blanks after the root",
       "<skin name=\"N\" type=\"nes\"><background name=\"A\" image=\"bg.png\"/></skin>\n<!-- end --><?pi x?>\n", true,
       false},
      {"BOM and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<skin name=\"N\" type=\"nes\">\r\n"
                              "<background name=\"A\" image=\"bg.png\"/></skin>\r\n", true, false},
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><skin name=\"Caf\xE9\" type=\"nes\">"
                           "<background name=\"A\" image=\"bg.png\"/></skin>", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop, so each case sees only the warnings from its own load.
    WarningCapture w;
    auto s = load(c.xml);
    EXPECT_EQ(s->success, c.loaded);
    const auto lines = w.lines();
    if (c.warns) {
      // Exactly one line: a parse failure is not followed by any further warnings.
      ASSERT_EQ(lines.size(), 1u);
      // rfind with position 0 is a starts-with test. The text after the colon depends on the
      // parser's error, so only the prefix is checked.
      EXPECT_EQ(lines[0].rfind("Warning - Cannot parse XML " + (dir.path() / "skin.xml").string() + ": ", 0), 0u)
          << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  auto s = load(R"(<skin name="N" type="nes" author="Me"><background name="A" image="bg.png"/></skin>)");
  EXPECT_EQ(s->name, "N");
  EXPECT_EQ(s->author, "Me");
  // author is optional and defaults to empty.
  EXPECT_EQ(load(skin_xml("nes"))->author, "");
  // The character reference &#233; is stored UTF-8 encoded, as the two bytes C3 A9.
  EXPECT_EQ(load(R"(<skin name="Caf&#233;" type="nes"><background name="A" image="bg.png"/></skin>)")->name,
            "Caf\xC3\xA9");
}

// A file that does not exist is reported with the same parse warning as bad XML.
TEST_F(SkinFile, MissingFileWarns) {
  WarningCapture w;
  Skin s((dir / "nowhere/skin.xml").string(), dir.str());
  EXPECT_FALSE(s.success);
  EXPECT_TRUE(w.has("Warning - Cannot parse XML " + (dir / "nowhere/skin.xml").string() + ": "));
}

// Starts with debug output off, as asserted. A missing background, a missing button image and
// truncated XML then print nothing at all to stdout.
TEST_F(SkinFile, WarningsOnlyWithDebugOutputOn) {
  ASSERT_FALSE(skins::_debug.load());
  testing::internal::CaptureStdout();
  auto s = load(skin_xml("nes", R"(<background name="A" image="gone.png"/><button name="a" image="gone.png"/>)"));
  load("<skin");
  EXPECT_FALSE(s->success);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The first background named Dark wins, and the later one is dropped with a warning naming the
// skin folder ".". A missing image is dropped with a warning and does not reserve its name, so the
// second Gone is kept. Backgrounds with no name attribute or no image are dropped silently, and an
// empty name is allowed.
TEST_F(SkinFile, Backgrounds) {
  write_png(dir.path() / "img" / "light.png", 8, 8, {255, 255, 255, 255});
  WarningCapture w;
  auto s = load(skin_xml("nes", R"X(
      <background name="Dark" image="bg.png" color="#FF0000"/>
      <background name="Dark" image="img/light.png"/>
      <background name="Gone" image="img/gone.png"/>
      <background name="Gone" image="img\light.png" color="(1,2,3)"/>
      <background image="bg.png"/>
      <background name="NoImage"/>
      <background name="" image="bg.png" color="gray50"/>)X"));
  ASSERT_TRUE(s->success);
  ASSERT_EQ(s->backgrounds.size(), 3u);
  EXPECT_EQ(s->backgrounds[0].name, "Dark");
  EXPECT_EQ(s->backgrounds[0].identity, "Dark");
  // "#FF0000" gives opaque red.
  EXPECT_EQ(s->backgrounds[0].color, (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(s->backgrounds[0].width, 8);
  EXPECT_EQ(s->backgrounds[1].name, "Gone");
  // A backslash in the image path is stored as "/" in rel_image, while image holds the full path.
  EXPECT_EQ(s->backgrounds[1].rel_image, "img/light.png");
  EXPECT_EQ(s->backgrounds[1].image, (dir / "img/light.png").string());
  // The colour "(1,2,3)" is not read and falls back to opaque black, with no warning.
  EXPECT_EQ(s->backgrounds[1].color, (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(s->backgrounds[2].identity, "");
  // The named colour gray50 gives 127 on each channel.
  EXPECT_EQ(s->backgrounds[2].color, (Rgba{127, 127, 127, 255}));
  // Only two warnings appear: the dropped duplicate and the missing image.
  const auto lines = w.lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"Warning - Duplicate background name ignored: Dark (.)",
                                             "Warning - Background image not found: " + (dir / "img/gone.png").string()}));
}

// When every background fails the skin is not loaded, yet its elements are still read: the button
// list holds one entry.
TEST_F(SkinFile, BackgroundsAllFailingMeansNotLoaded) {
  WarningCapture w;
  auto s = load(skin_xml("nes", R"(<background name="A" image="none.png"/>
                                   <button name="a" image="b.png" x="0" y="0"/>)"));
  EXPECT_FALSE(s->success);
  EXPECT_EQ(s->buttons.size(), 1u);
}

// A background is refused when a side exceeds 16384, when the file is not a PNG, or when the image
// is truncated. Each refusal gives an "Error constructing Background" warning and, since it is the
// only background, a failed load.
TEST_F(SkinFile, GiantOrBrokenBackgroundImagesAreRefused) {
  write_bytes(dir.path() / "wide.png", png_header_only(16385, 16));
  write_text(dir.path() / "junk.png", "junk");
  // A real image cut short: loading checks the whole of it, not only its header.
  write_png(dir.path() / "whole.png", 64, 64, {10, 200, 30, 255});
  {
    std::ifstream in(dir.path() / "whole.png", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeping two thirds leaves the header intact, so only decoding the whole image finds the
    // fault.
    bytes.resize(bytes.size() * 2 / 3);
    write_bytes(dir.path() / "cut.png", bytes);
  }
  for (const char* image : {"wide.png", "junk.png", "cut.png"}) {
    WarningCapture w;
    auto s = load(skin_xml("nes", std::string("<background name=\"A\" image=\"") + image + "\"/>"));
    EXPECT_FALSE(s->success) << image;
    EXPECT_TRUE(w.has("Warning - Error constructing Background: ")) << image;
  }
  // 16384 on a side is still allowed.
  write_bytes(dir.path() / "edge.png", png_header_only(16384, 1));
  WarningCapture w;
  load(skin_xml("nes", R"(<background name="A" image="edge.png"/>)"));
  // The header-only file still fails to decode, but no warning may name the size as too large.
  for (const auto& line : w.lines()) EXPECT_EQ(line.find("too large"), std::string::npos) << line;
}

// The total pixel limit is checked from the header alone. A button's width and height attributes
// are checked too: scaling b.png to 10000x10000 is refused with "image size out of range".
TEST_F(SkinFile, ImagesOfTooManyPixelsAreRefusedBeforeDecoding) {
  // 10000 by 10000 is within the side limit, and 100 million pixels in all.
  write_bytes(dir.path() / "vast.png", png_header_only(10000, 10000));
  struct Case {
    const char* what;
    std::string body;
    const char* warning;
  };
  const Case cases[] = {
      {"background", R"(<background name="A" image="vast.png"/>)",
       "Warning - Error constructing Background: Image too large (10000x10000): "},
      {"button", R"(<background name="A" image="bg.png"/><button name="a" image="vast.png" x="0" y="0"/>)",
       "Warning - Error constructing Button: Image too large (10000x10000): "},
      {"button drawn that large", R"(<background name="A" image="bg.png"/>
            <button name="a" image="b.png" x="0" y="0" width="10000" height="10000"/>)",
       "Warning - Error constructing Button: image size out of range: 10000x10000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WarningCapture w;
    auto s = load(skin_xml("nes", c.body));
    EXPECT_TRUE(w.has(c.warning));
    // The failed part is removed: the background in the first case, the button in the others.
    EXPECT_TRUE(s->backgrounds.empty() || s->buttons.empty());
  }
  // 64 million pixels in all is still allowed: the header passes, the decoder refuses
  // what follows it.
  write_bytes(dir.path() / "edge.png", png_header_only(8000, 8000));
  WarningCapture w;
  load(skin_xml("nes", R"(<background name="A" image="edge.png"/>)"));
  // 8000 by 8000 passes the pixel limit. The header-only file then fails to decode, with a warning
  // that does not mention size.
  EXPECT_TRUE(w.has("Warning - Error constructing Background: "));
  for (const auto& line : w.lines()) EXPECT_EQ(line.find("too large"), std::string::npos) << line;
}

// has_transparency is set when any pixel has alpha below 255, so one pixel at 254 out of 16 is
// enough. An RGB image without an alpha channel counts as opaque.
TEST_F(SkinFile, TransparencyTest) {
  std::vector<Color4> opaque(16, {1, 2, 3, 255});
  std::vector<Color4> one_254 = opaque;
  one_254[13].a = 254;
  write_png_pixels(dir.path() / "opaque.png", 4, 4, opaque);
  write_png_pixels(dir.path() / "one254.png", 4, 4, one_254);
  write_png(dir.path() / "rgb.png", 4, 4, {1, 2, 3, 255}, false);
  auto s = load(skin_xml("nes", R"(<background name="opaque" image="opaque.png"/>
                                   <background name="one" image="one254.png"/>
                                   <background name="rgb" image="rgb.png"/>)"));
  ASSERT_EQ(s->backgrounds.size(), 3u);
  EXPECT_FALSE(s->backgrounds[0].has_transparency);
  EXPECT_TRUE(s->backgrounds[1].has_transparency);
  EXPECT_FALSE(s->backgrounds[2].has_transparency);
  s->prepare_images(s->backgrounds[2]);
  // prepare_images does not add an alpha mask to an image loaded without one.
  EXPECT_EQ(s->backgrounds[2].img->format->Amask, 0u);  // kept as loaded

  // A colour-keyed surface is transparent where the key is.
  SurfacePtr keyed(SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 24, SDL_PIXELFORMAT_RGB24));
  SDL_FillRect(keyed.get(), nullptr, SDL_MapRGB(keyed->format, 9, 9, 9));
  // The colour key counts: the same evenly filled surface is opaque until its fill colour becomes
  // the key.
  EXPECT_FALSE(Background::_detect_transparency(keyed.get()));
  SDL_SetColorKey(keyed.get(), SDL_TRUE, SDL_MapRGB(keyed->format, 9, 9, 9));
  EXPECT_TRUE(Background::_detect_transparency(keyed.get()));
}

// Each element kind goes into its own list in document order. Elements nested in a group, and a
// tag spelled Button, are ignored. An unknown attribute such as colour does not stop an element
// loading.
TEST_F(SkinFile, ElementListsKindByKindInDocumentOrder) {
  auto s = load(skin_xml("gc", R"(
      <background name="A" image="bg.png"/>
      <button name="b1" image="b.png" x="0" y="0"/>
      <detail name="d1" image="b.png" x="0" y="0"/>
      <counter name="a" x="0" y="0"/>
      <button name="b2" image="b.png" x="1" y="1" colour="ignored"/>
      <stick xname="lstick_x" yname="lstick_y" image="b.png" x="0" y="0" xrange="5" yrange="5"/>
      <analog name="trig_l" image="b.png" x="0" y="0" direction="up"/>
      <rangebutton name="trig_r" image="b.png" x="0" y="0" from="0.5"/>
      <group><button name="nested" image="b.png" x="0" y="0"/></group>
      <Button name="wrongcase" image="b.png" x="0" y="0"/>
      <detail name="d2" image="b.png" x="0" y="0"/>)"));
  ASSERT_TRUE(s->success);
  ASSERT_EQ(s->buttons.size(), 2u);
  EXPECT_EQ(s->buttons[0].name, "b1");
  EXPECT_EQ(s->buttons[1].name, "b2");
  ASSERT_EQ(s->details.size(), 2u);
  EXPECT_EQ(s->details[1].name, "d2");
  EXPECT_EQ(s->sticks.size(), 1u);
  EXPECT_EQ(s->analogs.size(), 1u);
  EXPECT_EQ(s->rangebuttons.size(), 1u);
  EXPECT_EQ(s->counters.size(), 1u);
  EXPECT_TRUE(s->hasCounters());
  // A skin with only a background has no counters.
  EXPECT_FALSE(load(skin_xml("nes"))->hasCounters());
}

TEST_F(SkinFile, BadElementsAreDroppedWithTheirWarning) {
  write_bytes(dir.path() / "huge.png", png_header_only(20000, 20000));
  write_text(dir.path() / "text.png", "not a png");
  struct Case {
    const char* what;
    std::string element;
    std::string warning;  // prefix of the one expected line; empty: none
  };
  const std::vector<Case> cases = {
      {"good", R"(<button name="a" image="b.png" x="0" y="0"/>)", ""},
      {"missing image file", R"(<button name="a" image="gone.png" x="0" y="0"/>)",
       "Warning - Button image not found: " + (dir / "gone.png").string()},
      {"no image attribute", R"(<detail name="a" x="0" y="0"/>)", "Warning - Error constructing Detail: "},
      {"giant image", R"(<button name="a" image="huge.png" x="0" y="0"/>)", "Warning - Error constructing Button: "},
      {"not an image", R"(<stick xname="a" yname="b" image="text.png" x="0" y="0" xrange="1" yrange="1"/>)",
       "Warning - Error constructing Stick: "},
      {"double minus", R"(<analog name="a" image="b.png" x="--1" y="0" direction="up"/>)",
       "Warning - Error constructing Analog: "},
      {"overflowing number", R"(<rangebutton name="a" image="b.png" x="0" y="99999999999999999999"/>)",
       "Warning - Error constructing Rangebutton: "},
      {"giant scale", R"(<detail name="a" image="b.png" x="0" y="0" width="100000" height="2"/>)",
       "Warning - Error constructing Detail: "},
      {"decimal position", R"(<button name="a" image="b.png" x="1.5" y="0"/>)", ""},
      {"counter threshold", R"(<counter name="a" x="0" y="0" threshold="%"/>)", "Warning - Error constructing Counter: "},
      {"counter giant font", R"(<counter name="a" x="0" y="0" size="99999"/>)", "Warning - Error constructing Counter: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WarningCapture w;
    auto s = load(skin_xml("gc", R"(<background name="A" image="bg.png"/>)" + c.element));
    EXPECT_TRUE(s->success);
    const std::size_t kept = s->buttons.size() + s->details.size() + s->sticks.size() + s->analogs.size() +
                             s->rangebuttons.size() + s->counters.size();
    // Only the good case keeps its element; every other case, the silent decimal one included,
    // keeps none.
    EXPECT_EQ(kept, c.what == std::string("good") ? 1u : 0u);
    const auto lines = w.lines();
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
    }
  }
}

// rel_dir is the skin folder relative to the base. It is "." for the base itself, has ':'
// percent-encoded as %3A, and starts with ".." when the skin lies outside the base.
TEST_F(SkinFile, RelativeFolder) {
  EXPECT_EQ(load(skin_xml("nes"))->rel_dir, ".");
  // The subfolder needs its own bg.png, because the default background's image is looked up next
  // to skin.xml.
  write_png(dir.path() / "skins" / "gc" / "bg.png", 2, 2, {0, 0, 0, 255});
  auto s = load(skin_xml("nes"), "", "skins/gc");
  EXPECT_EQ(s->rel_dir, "skins/gc");
  EXPECT_EQ(s->dir, (dir / "skins/gc").string());
  write_png(dir.path() / "odd:name" / "bg.png", 2, 2, {0, 0, 0, 255});
  EXPECT_EQ(load(skin_xml("nes"), "", "odd:name")->rel_dir, "odd%3Aname");
  // A base folder beside the skin folder.
  Skin other((dir.path() / "skins/gc/skin.xml").string(), (dir / "elsewhere").string());
  EXPECT_EQ(other.rel_dir, "../skins/gc");
}

// Image lookup accepts single or doubled backslashes, a leading ".\", and letter case that differs
// from the disk, extension included (Main.PNG). rel_image keeps forward slashes and the case as
// written.
TEST_F(SkinFile, ImagesFoundWithWindowsPathsAndOtherLetterCase) {
  write_png(dir.path() / "GCN_Buttons" / "A.png", 2, 2, {0, 0, 255, 255});
  write_png(dir.path() / "Backs" / "Main.PNG", 4, 4, {9, 9, 9, 255});
  auto s = load(skin_xml("gc", R"(<background name="A" image="backs\main.png"/>
      <button name="a" image="GCN_Buttons\\A.png" x="0" y="0"/>
      <button name="b" image="gcn_buttons\a.png" x="0" y="0"/>
      <button name="x" image=".\GCN_Buttons/A.png" x="0" y="0"/>)"));
  ASSERT_TRUE(s->success);
  EXPECT_EQ(s->backgrounds[0].rel_image, "backs/main.png");
  EXPECT_EQ(s->buttons.size(), 3u);
}

// A duplicated attribute on one element fails the whole skin rather than dropping just that
// button. The single warning ends with the attribute's name.
TEST_F(SkinFile, DuplicateAttributesAreNotWellFormed) {
  WarningCapture w;
  auto s = load(skin_xml("nes", R"(<background name="A" image="bg.png"/>
      <button name="a" name="b" image="b.png" x="3" y="0"/>)"));
  EXPECT_FALSE(s->success);
  EXPECT_EQ(w.lines(), std::vector<std::string>{"Warning - Cannot parse XML " + (dir / "skin.xml").string() +
                                                ": duplicate attribute 'name'"});
}

}  // namespace
}  // namespace tavrel::test
