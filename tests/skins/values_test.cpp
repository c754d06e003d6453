// Attribute text parsers, bit reading, stick halves, colours and the image loader.

#include <cstdio>
#include <optional>

#include <unistd.h>

#include "skin_fixture.h"
#include "skins/image_size.h"

namespace tavrel::test {
namespace {

using namespace skins;

// _isint and _toint disagree on purpose in several cases. "+7" converts but is not integer text.
// "--7" passes the text test but fails to convert. Spaces inside " 1 2 " are dropped, but a tab in
// "1\t2" is not. "99999999999" counts as integer text, yet _toint throws because it is larger than
// any int.
TEST(SkinValues, IntegerTextsAndConversion) {
  struct Case {
    const char* text;
    bool is_int;
    std::optional<int> value;  // nothing: the conversion fails
  };
  const Case cases[] = {
      {"12", true, 12},        {"-7", true, -7},         {"--7", true, std::nullopt},
      {" 1 2 ", true, 12},     {"+7", false, 7},         {"1.5", false, std::nullopt},
      {"-", false, std::nullopt}, {"7a", false, std::nullopt}, {"", false, std::nullopt},
      {"1\t2", false, std::nullopt}, {"99999999999", true, std::nullopt}, {"0", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_isint(c.text), c.is_int);
    // Only cases with a value are compared. An empty optional means _toint must throw SkinError
    // rather than return a default.
    if (c.value) EXPECT_EQ(_toint(c.text), *c.value);
    else EXPECT_THROW(_toint(c.text), SkinError);
  }
}

// A comma works as the decimal separator for both functions, and " 2 , 5 " becomes 2.5 once spaces
// go. "5.", ".5" and "1e3" convert but are not decimal texts. "inf", "nan", "+-2" and the grouped
// "1.000,5" all fail to convert.
TEST(SkinValues, DecimalTextsAndConversion) {
  struct Case {
    const char* text;
    bool is_float;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1,5", true, 1.5},   {"-0.25", true, -0.25}, {"3", true, 3.0},   {"5.", false, 5.0},
      {".5", false, 0.5},   {"1e3", false, 1000.0}, {"1.000,5", false, std::nullopt},
      {"+-2", true, std::nullopt}, {" 2 , 5 ", true, 2.5}, {"", false, std::nullopt},
      {"inf", false, std::nullopt}, {"nan", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_isfloat(c.text), c.is_float);
    if (c.value) EXPECT_DOUBLE_EQ(_tofloat(c.text), *c.value);
    else EXPECT_THROW(_tofloat(c.text), SkinError);
  }
}

TEST(SkinValues, Flags) {
  // Letter case is ignored, as "YES" and "Enabled" show.
  for (const char* t : {"1", "true", "t", "yes", "y", "on", "en", "enable", "enabled", "YES", "Enabled"}) {
    EXPECT_TRUE(_tobool(t)) << t;
  }
  // There is no trimming and no prefix match: " yes", "yes " and "tru" are false, and so is the
  // empty string.
  for (const char* t : {"no", "", "0", " yes", "yes ", "false", "off", "tru"}) EXPECT_FALSE(_tobool(t)) << t;
}

TEST(SkinValues, NameNormalisation) {
  // A null pointer gives an empty name instead of failing. Otherwise letters are lowercased and
  // every space and tab is removed, including inner ones.
  EXPECT_EQ(_norm_name(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(_norm_name("Start"), "start");
  EXPECT_EQ(_norm_name("  Select Button\t"), "selectbutton");
  EXPECT_EQ(_norm_name("L Trig"), "ltrig");
}

TEST(SkinValues, BitListsToIntegers) {
  // The first character is the most significant bit: "1", "\0", "1" is binary 101 = 5. The literal
  // is split so that "\0" cannot swallow the next "1" as an octal digit. The explicit length keeps
  // the embedded NUL, where a C string would stop.
  EXPECT_EQ(_getint(std::string("1\0" "1", 3)), 5);
  EXPECT_EQ(_getint("11111111"), 255);
  EXPECT_EQ(_getint(""), 0);
  // "1x0\0" reads as 1000 in binary, which is 8.
  EXPECT_EQ(_getint(std::string("1x0\0", 4)), 8);  // anything but '1' is a clear bit
}

// A value on the other half from the one asked for fills 0, for example -50 on the positive half
// of cstick_y. Zero fills 0 on either half. The scale depends on the name: 40 on stick_x already
// gives half (127) and 80 gives full, while cstick_y needs -50 for 127. Fills stop at 255, as 100
// and 127 on lstick_x show.
TEST(SkinValues, StickHalfToBarFill) {
  struct Case {
    int value;
    bool positive;
    const char* name;
    int fill;
  };
  const Case cases[] = {
      {40, true, "stick_x", 127},   {80, true, "stick_x", 255},    {100, true, "lstick_x", 255},
      {127, true, "lstick_x", 255}, {-50, false, "cstick_y", 127}, {-50, true, "cstick_y", 0},
      {0, true, "stick_y", 0},      {0, false, "lstick_y", 0},     {-128, false, "stick_x", 255},
      {1, true, "rstick_x", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_axis_to_analog(c.value, c.positive, c.name), c.fill) << c.value << " " << c.name;
  }
}

TEST(SkinValues, Colours) {
  struct Case {
    const char* text;
    std::optional<Rgba> color;
  };
  // Alpha defaults to 255 unless eight hex digits give it. A 0x prefix works like #. Names ignore
  // case and spaces, so "Light Blue" equals "LIGHTBLUE". Bad input returns an empty optional
  // rather than throwing.
  const Case cases[] = {
      {"#FF0000", Rgba{255, 0, 0, 255}},  {"#00ff0080", Rgba{0, 255, 0, 128}}, {"0x0000FF", Rgba{0, 0, 255, 255}},
      {"white", Rgba{255, 255, 255, 255}}, {"gold", Rgba{255, 215, 0, 255}},   {"gray50", Rgba{127, 127, 127, 255}},
      {"Light Blue", Rgba{173, 216, 230, 255}}, {"LIGHTBLUE", Rgba{173, 216, 230, 255}},
      {"(0,0,0)", std::nullopt}, {"#12345", std::nullopt}, {"#GG0000", std::nullopt}, {"", std::nullopt},
      {"notacolour", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_color(c.text), c.color);
  }
}

TEST(SkinValues, ImagePathRule) {
  // Each backslash becomes one slash, so a doubled backslash gives "//".
  EXPECT_EQ(rel_image_path("GCN_Buttons\\A.png"), "GCN_Buttons/A.png");
  EXPECT_EQ(rel_image_path("GCN_Buttons\\\\A.png"), "GCN_Buttons//A.png");
  EXPECT_EQ(join_image_path("/skins/gc", "img/a.png"), "/skins/gc/img/a.png");
  // An absolute image path replaces the skin folder instead of being appended to it.
  EXPECT_EQ(join_image_path("/skins/gc", "/abs/a.png"), "/abs/a.png");
}

TEST(SkinValues, LoadImageKeepsFormatAndFindsOtherLetterCase) {
  TempDir dir;
  write_png(dir.path() / "Img" / "Face.PNG", 3, 2, {10, 20, 30, 255}, false);
  // The file on disk is "Img/Face.PNG" but the request is "img/face.png". On a case-sensitive file
  // system this only succeeds if loadImage matches names in another letter case, for the folder as
  // well as the file.
  SurfacePtr img = loadImage((dir / "img/face.png").string());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->w, 3);
  EXPECT_EQ(img->h, 2);
  // A zero alpha mask shows the returned surface has no alpha channel, so the loader did not
  // convert it to one.
  EXPECT_EQ(img->format->Amask, 0u);
}

TEST(SkinValues, LoadImageFailuresAndStandardErrorIsRestored) {
  TempDir dir;
  write_text(dir.path() / "not_an_image.png", "this is text, not a picture");
  fs::create_directories(dir.path() / "folder.png");
  // The size limits are judged from the PNG header alone: 16385 wide or 100000 tall is refused
  // without decoding pixels.
  write_bytes(dir.path() / "huge.png", png_header_only(16385, 10));
  write_bytes(dir.path() / "tall.png", png_header_only(10, 100000));
  // Pictures that SDL_image decodes by their content, whose size only the decoder knows:
  // refused before decoding, the small one as well as the one that would take gigabytes.
  write_text(dir.path() / "small_svg.png",
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)");
  write_text(dir.path() / "giant_svg.png",
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"><rect width="30000" height="30000"/></svg>)");

  // Point standard error at a file so that we can see where writes go after the loads.
  const std::string log = (dir / "stderr.txt").string();
  // Pending buffered output is flushed first, so it goes to the real standard error and not into
  // the log.
  std::fflush(stderr);
  // The spare descriptor keeps the real standard error so it can be put back afterwards.
  const int saved = dup(2);
  FILE* f = std::fopen(log.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dup2(fileno(f), 2);
  for (const char* name :
       {"not_an_image.png", "folder.png", "huge.png", "tall.png", "small_svg.png", "giant_svg.png", "missing.png"}) {
    // A non-image, a folder, an oversized header, SVG content and a missing file must each throw
    // SkinError.
    EXPECT_THROW(loadImage((dir / name).string()), SkinError) << name;
  }
  // The marker reaches the log only if descriptor 2 still points at it after the loads. Anything
  // the decoders printed would appear before the marker.
  std::fputs("after\n", stderr);
  std::fflush(stderr);
  // Descriptor 2 is restored before the log file is closed, so it never refers to a closed file.
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  std::ifstream in(log);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "after\n");
}

TEST(SkinValues, ImageHeaderSizes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* ext;
    std::int64_t w, h;
  };
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 20, 0, 0, 0, 0,
                                   0x21, 0xF9, 4, 0, 0, 0, 0, 0,  // graphic control extension
                                   0x2C, 0, 0, 0, 0, 0x10, 0x27, 0x05, 0};
  std::vector<std::uint8_t> bmp(30, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  bmp[18] = 0x20;  // width 32
  bmp[22] = 0xF0;  // height -16 (top-down)
  bmp[23] = 0xFF;
  bmp[24] = 0xFF;
  bmp[25] = 0xFF;
  std::vector<std::uint8_t> jpg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0x01, 0x00, 0x02, 0x00};
  std::vector<std::uint8_t> tga(18, 0);
  tga[12] = 0x00;
  tga[13] = 0x50;  // 20480
  tga[14] = 3;
  // A PNG reported as 20000 wide shows the sniffer returns sizes above the loader's limit. It only
  // reads sizes; it does not judge them.
  const Case cases[] = {
      {png_header_only(20000, 7), "png", 20000, 7},
      {gif, "gif", 10000, 20},
      {bmp, "bmp", 32, 16},
      {jpg, "jpg", 512, 256},
      {tga, "tga", 20480, 3},
      {{'P', '6', '\n', '#', ' ', 'c', '\n', '4', '0', ' ', '3', '\n'}, "ppm", 40, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const auto s = sniff_image_size(c.bytes, c.ext);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->width, c.w);
    EXPECT_EQ(s->height, c.h);
  }
  // The extension chooses the parser, so TGA bytes read as PNG give no size.
  EXPECT_FALSE(sniff_image_size(tga, "png").has_value());
  const std::vector<std::uint8_t> cut = {0x89, 'P', 'N', 'G'};
  // A PNG cut after its signature gives no size instead of reading past the end.
  EXPECT_FALSE(sniff_image_size(cut, "png").has_value());
}

}  // namespace
}  // namespace tavrel::test
