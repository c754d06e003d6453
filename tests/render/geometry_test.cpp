// Layout arithmetic of the render side: the GUI scale and pointer mapping at several
// window sizes, the mirror's image and its fit, the progress bar, and the shapes.

#include <gtest/gtest.h>

#include <vector>

#include "render/overlays.h"
#include "render/render_math.h"
#include "render/ssd_mirror.h"
#include "render_test_support.h"

namespace tavrel::test {
namespace {

// floor_div rounds toward negative infinity, unlike C++ integer division, which truncates: -49 / 2
// is -24.5 and gives -25 here, where the built-in operator gives -24.
TEST(FloorDiv, RoundsDownForNegatives) {
  EXPECT_EQ(floor_div(7, 2), 3);
  EXPECT_EQ(floor_div(-49, 2), -25);
  EXPECT_EQ(floor_div(-50, 2), -25);
  EXPECT_EQ(floor_div(-1, 3), -1);
  EXPECT_EQ(floor_div(0, 5), 0);
}

struct GuiScaleCase {
  int win_w, win_h;
  double scale;
};

// The cases fit the smallest of 1, width over 570 and height over 190: at 400 by 100 the ratios
// are 0.70 and 0.53, so 100/190 wins; at 285 by 560 the width ratio 0.5 wins.
TEST(GuiScale, SmallestOfOneAndBothRatios) {
  const GuiScaleCase cases[] = {
      {800, 560, 1.0}, {570, 190, 1.0}, {569, 190, 569.0 / 570}, {285, 560, 0.5}, {400, 100, 100.0 / 190},
      {1000, 180, 180.0 / 190},
  };
  Settings settings((TempDir().path() / "s.json").string());
  SharedState shared;
  Queue<UiEvent> q;
  for (const auto& c : cases) {
    RenderThread rt(shared, settings, q, {});
    probe(rt)._win_w = c.win_w;
    probe(rt)._win_h = c.win_h;
    EXPECT_DOUBLE_EQ(rt._compute_gui_scale(), c.scale) << c.win_w << "x" << c.win_h;
  }
}

struct GuiPosCase {
  double scale;
  double x, y;
  int gx, gy;
};

// The cases show the position divided by the scale and truncated toward zero: at scale 0.6, x -1
// becomes -1.67 and then -1, and y 5 becomes 8.33 and then 8; at scale 1, y -0.5 becomes 0 rather
// than -1.
TEST(GuiScale, WindowPositionToGuiCoordinates) {
  const GuiPosCase cases[] = {
      {1.0, 399, 99, 399, 99},          {100.0 / 190, 399, 99, 758, 188}, {100.0 / 190, 0, 0, 0, 0},
      {0.6, -1, 5, -1, 8},              {1.0, 10.9, -0.5, 10, 0},         {0.5, 100, 279, 200, 558},
  };
  Settings settings((TempDir().path() / "s.json").string());
  SharedState shared;
  Queue<UiEvent> q;
  RenderThread rt(shared, settings, q, {});
  for (const auto& c : cases) {
    probe(rt)._gui_scale = c.scale;
    EXPECT_EQ(rt._to_gui_pos(c.x, c.y), std::make_pair(c.gx, c.gy)) << c.scale << " " << c.x << "," << c.y;
  }
}

// The requested size is kept for 96 by 16 and for 1024 by 1; a zero or negative side, or a width
// of 1025, falls back to 128 by 64.
TEST(SsdMirror, GeometryFallsBackToTheAdaptersScreen) {
  EXPECT_EQ(ssd_geometry(0, 0), std::make_pair(128, 64));
  EXPECT_EQ(ssd_geometry(96, 16), std::make_pair(96, 16));
  EXPECT_EQ(ssd_geometry(-5, 2000), std::make_pair(128, 64));
  EXPECT_EQ(ssd_geometry(1024, 1), std::make_pair(1024, 1));
  EXPECT_EQ(ssd_geometry(1025, 64), std::make_pair(128, 64));
}

// Each byte is a column of 8 pixels in a page of 8 rows, at index page * width + x, bit n lighting
// row page * 8 + n: byte 129 is page 1, column 1, bit 7, so pixel (1, 15). Rows up to 15 are
// yellow, later rows blue.
TEST(SsdMirror, PageLayoutBitsLightTheRightPixels) {
  Bytes frame(1024, 0);
  frame[0] = 0x01;     // (0, 0)
  frame[1] = 0x80;     // (1, 7)
  frame[128] = 0x01;   // (0, 8)
  frame[129] = 0x80;   // (1, 15): last yellow row
  frame[256] = 0x01;   // (0, 16): first blue row
  frame[1023] = 0x80;  // (127, 63)
  SurfacePtr img = build_ssd_image(frame, 128, 64);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->w, 128);
  EXPECT_EQ(img->h, 64);
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 0, 0), 255, 220, 0));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 1, 7), 255, 220, 0));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 0, 8), 255, 220, 0));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 1, 15), 255, 220, 0));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 0, 16), 50, 200, 255));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 127, 63), 50, 200, 255));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 0, 7), 0, 0, 0));
  EXPECT_TRUE(rgb_is(read_pixel(img.get(), 2, 0), 0, 0, 0));
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) lit += !same_rgb(read_pixel(img.get(), x, y), Rgba{0, 0, 0, 255});
  EXPECT_EQ(lit, 6);
}

// A frame must be exactly (w * h + 7) / 8 bytes: 128 by 64 needs 1024, so one byte short or long
// is refused, as are an empty frame and a zero width.
TEST(SsdMirror, WrongLengthsAreRefused) {
  EXPECT_FALSE(build_ssd_image(Bytes(1023, 0xFF), 128, 64));
  EXPECT_FALSE(build_ssd_image(Bytes(1025, 0xFF), 128, 64));
  EXPECT_FALSE(build_ssd_image(Bytes{}, 128, 64));
  EXPECT_FALSE(build_ssd_image(Bytes(8, 0), 0, 64));
  // A height that is no multiple of 8: (w * h + 7) / 8 bytes, the tail of the last page unlit.
  SurfacePtr odd = build_ssd_image(Bytes((16 * 12 + 7) / 8, 0xFF), 16, 12);
  ASSERT_TRUE(odd);
  EXPECT_TRUE(rgb_is(read_pixel(odd.get(), 15, 7), 255, 220, 0));
  EXPECT_TRUE(rgb_is(read_pixel(odd.get(), 7, 11), 255, 220, 0));
  // The 16 by 12 frame holds 24 bytes: page 0 takes bytes 0 to 15, and page 1 gets only bytes 16
  // to 23, which cover columns 0 to 7, so (7, 11) is lit and (8, 11) is not.
  EXPECT_TRUE(rgb_is(read_pixel(odd.get(), 8, 11), 0, 0, 0));
}

struct FitCase {
  int win_w, win_h;
  SDL_Rect rect;
};

// The image keeps its 2:1 shape inside a 4-pixel margin and is centred on the other axis: 800 wide
// gives 792 by 396 at y (560 - 396) / 2 = 82; 801 gives 793 by 396, the half row dropped; at 1000
// by 300 the height 292 limits and x is 208.
TEST(SsdMirror, FitsInsideTheFrameBandCentred) {
  const FitCase cases[] = {
      {800, 560, {4, 82, 792, 396}},
      {400, 600, {4, 202, 392, 196}},
      {1000, 300, {208, 4, 584, 292}},
      {801, 560, {4, 82, 793, 396}},
      {136, 72, {4, 4, 128, 64}},
  };
  for (const auto& c : cases) {
    auto r = ssd_fit_rect(c.win_w, c.win_h, 128, 64);
    ASSERT_TRUE(r) << c.win_w << "x" << c.win_h;
    EXPECT_EQ(r->x, c.rect.x);
    EXPECT_EQ(r->y, c.rect.y);
    EXPECT_EQ(r->w, c.rect.w);
    EXPECT_EQ(r->h, c.rect.h) << c.win_w << "x" << c.win_h;
  }
}

// Once the 4-pixel margins are taken, 8 pixels on either side leave nothing; a zero source width
// is refused as well.
TEST(SsdMirror, TinyWindowsLeaveNoRoom) {
  EXPECT_FALSE(ssd_fit_rect(8, 500, 128, 64));
  EXPECT_FALSE(ssd_fit_rect(0, 0, 128, 64));
  EXPECT_FALSE(ssd_fit_rect(7, 7, 128, 64));
  EXPECT_FALSE(ssd_fit_rect(500, 8, 128, 64));
  EXPECT_FALSE(ssd_fit_rect(9, 500, 128, 64));  // 1 column of room: the image truncates to 0 rows
  EXPECT_FALSE(ssd_fit_rect(800, 560, 0, 64));
}

TEST(SsdMirror, NearestNeighbourKeepsPixelsHardEdged) {
  SurfacePtr src = make_opaque_surface(4, 2);
  fill_surface(src.get(), Rgba{0, 0, 0, 255});
  fill_rect(src.get(), SDL_Rect{1, 0, 1, 1}, Rgba{255, 220, 0, 255});
  SurfacePtr out = scale_nearest(src.get(), 10, 5);
  ASSERT_TRUE(out);
  // Target x takes source x * 4 / 10: columns 3, 4 map to source column 1.
  for (int x = 0; x < 10; ++x) {
    bool lit = (x * 4 / 10) == 1;
    for (int y = 0; y < 5; ++y) {
      // Rows follow the same rule with y * 2 / 5, so target rows 0 to 2 come from source row 0,
      // and only those rows of columns 3 and 4 are lit.
      bool row = (y * 2 / 5) == 0;
      EXPECT_EQ(same_rgb(read_pixel(out.get(), x, y), Rgba{255, 220, 0, 255}), lit && row) << x << "," << y;
    }
  }
}

// Texts as plain pointers: a table of strings makes GCC at -O3 warn falsely about its
// clean-up.
struct ProgressCase {
  struct {
    const char* label;
    std::int64_t done, total;
    bool error;
  } info;
  int gui_w, gui_h;
  const char* status;
  const char* percent;
  int fill_w;
  SDL_Rect bar;
  bool fw;
};

// 3 of 8 is 37.5% and shows 37%, filling 400 * 3 / 8 = 150 pixels, while 29 of 100 shows 28% and
// fills 115, each one below the exact 29 and 116. A done count above the total is not capped: 12
// of 8 gives 150% and a 300-pixel fill on a 200-pixel bar. A total of zero or below gives 0%. The
// 24-pixel bar is centred; at 151 by 100 it stays 200 wide and x rounds down from -24.5 to -25.
TEST(ProgressOverlay, TextsAndBar) {
  const ProgressCase cases[] = {
      {{"Reading pak", 0, 0, false}, 800, 560, "Reading pak", "0%", 0, {200, 268, 400, 24}, false},
      {{"Writing pak", 1, 1, false}, 800, 560, "Writing pak", "100%", 400, {200, 268, 400, 24}, false},
      {{"Reading pak", 3, 8, false}, 800, 560, "Reading pak  3 / 8", "37%", 150, {200, 268, 400, 24}, false},
      {{"Reading pak", 29, 100, false}, 800, 560, "Reading pak  29 / 100", "28%", 115, {200, 268, 400, 24}, false},
      {{"Flashing firmware", 5, 10, true}, 800, 560, "Flashing firmware FAILED", "50%", 200, {200, 268, 400, 24}, true},
      {{"Entering BOOTLOADER", 3, 8, false}, 800, 560, "Entering BOOTLOADER", "37%", 150, {200, 268, 400, 24}, true},
      {{"Writing pak", 12, 8, false}, 400, 300, "Writing pak  12 / 8", "150%", 300, {100, 138, 200, 24}, false},
      {{"Writing pak", 1, -4, false}, 151, 100, "Writing pak", "0%", 0, {-25, 38, 200, 24}, false},
  };
  for (const auto& c : cases) {
    ProgressLayout lay = progress_layout(ProgressInfo{c.info.label, c.info.done, c.info.total, c.info.error}, c.gui_w, c.gui_h);
    EXPECT_EQ(lay.status_line, c.status);
    EXPECT_EQ(lay.percent_text, c.percent) << c.info.label << " " << c.info.done << "/" << c.info.total;
    EXPECT_EQ(lay.fill_w, c.fill_w) << c.info.label;
    EXPECT_EQ(lay.bar.x, c.bar.x);
    EXPECT_EQ(lay.bar.y, c.bar.y);
    EXPECT_EQ(lay.bar.w, c.bar.w);
    EXPECT_EQ(lay.bar.h, c.bar.h);
    EXPECT_EQ(lay.is_fw, c.fw) << c.info.label;
  }
}

// The toast of a skin that cannot be shown, measured one pixel per code point: the skin's
// name gives way first, then the reason; cuts fall between whole code points.
TEST(DroppedSkinToast, FitsByShorteningTheNameFirst) {
  std::size_t longest = 0;  // code points of the longest text measured
  // The width function records the longest text it is asked to measure, so the check after the
  // loop can show that the 100000-character name is cut before it is ever measured whole.
  const TextWidthFn width = [&longest](const std::string& s) {
    longest = std::max(longest, utf8_length(s));
    return static_cast<int>(utf8_length(s));
  };
  struct Case {
    std::string name;
    int max_w;
    std::string want;
  };
  // Widths count code points, and the fixed parts take 24 + 20: at 50 the name keeps 3 characters
  // and the ellipsis; at 46 even a bare ellipsis gives 47, so the reason is cut to "cannot read
  // bg..." for 24 + 3 + 2 + 17 = 46.
  const Case cases[] = {
      {"Pad", 100, "Could not show the skin Pad: cannot read bg.png"},
      {"", 100, "Could not show the skin : cannot read bg.png"},
      {"Default GameCube", 60, "Could not show the skin Default GameCube: cannot read bg.png"},
      {"Default GameCube", 50, "Could not show the skin Def...: cannot read bg.png"},
      {"\u00dcn\u00efc\u00f6d\u00e9 Pad", 50, "Could not show the skin \u00dcn\u00ef...: cannot read bg.png"},
      {"Default GameCube", 46, "Could not show the skin ...: cannot read bg..."},
      {std::string(100000, 'x'), 60, "Could not show the skin " + std::string(13, 'x') + "...: cannot read bg.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + " in " + std::to_string(c.max_w));
    const std::string got = dropped_skin_toast(width, c.name, "cannot read bg.png", c.max_w);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(width(got), c.max_w);
  }
  // However long the name from the file, the texts measured stay short.
  EXPECT_LT(longest, 400u);
}

// With a thickness of 4 as the last argument, the outline stays inside the 30 by 20 rectangle at
// (5, 5): the top band covers rows 5 to 8, the right band ends at column 34, the last one inside,
// and the corner pixel (5, 5) stays black.
TEST(Shapes, RoundedOutlineLiesInsideItsRectangle) {
  SurfacePtr s = make_opaque_surface(40, 30);
  fill_surface(s.get(), Rgba{0, 0, 0, 255});
  draw_rounded_rect(s.get(), SDL_Rect{5, 5, 30, 20}, Rgba{60, 60, 60, 255}, 4, 4);
  const Rgba grey{60, 60, 60, 255}, black{0, 0, 0, 255};
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 20, 5), grey));   // top band
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 20, 8), grey));
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 20, 9), black));  // the band ends after 4 pixels
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 5, 15), grey));   // left band
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 9, 15), black));
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 34, 15), grey));  // right band, last column inside
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 35, 15), black));
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 5, 5), black));   // rounded corner left open
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 20, 24), grey));  // bottom band
  EXPECT_TRUE(same_rgb(read_pixel(s.get(), 20, 25), black));
}

// A last argument of 0 fills the shape; its corner at (2, 2) stays black, while (2, 7), halfway
// down the left edge, is filled.
TEST(Shapes, FilledRoundedRectangleAndOnePixelOutline) {
  SurfacePtr s = make_opaque_surface(20, 20);
  fill_surface(s.get(), Rgba{0, 0, 0, 255});
  draw_rounded_rect(s.get(), SDL_Rect{2, 2, 16, 10}, Rgba{60, 180, 60, 255}, 4, 0);
  EXPECT_TRUE(rgb_is(read_pixel(s.get(), 10, 7), 60, 180, 60));
  EXPECT_TRUE(rgb_is(read_pixel(s.get(), 2, 2), 0, 0, 0));
  EXPECT_TRUE(rgb_is(read_pixel(s.get(), 2, 7), 60, 180, 60));

  SurfacePtr t = make_opaque_surface(20, 20);
  fill_surface(t.get(), Rgba{0, 0, 0, 255});
  // A last argument of 1 draws a one-pixel outline: row 0 is painted and row 1 is not, and the
  // rounded corner leaves (0, 0) black.
  draw_rounded_rect(t.get(), SDL_Rect{0, 0, 20, 20}, Rgba{70, 84, 108, 255}, 4, 1);
  EXPECT_TRUE(rgb_is(read_pixel(t.get(), 10, 0), 70, 84, 108));
  EXPECT_TRUE(rgb_is(read_pixel(t.get(), 10, 1), 0, 0, 0));
  EXPECT_TRUE(rgb_is(read_pixel(t.get(), 0, 0), 0, 0, 0));
}

}  // namespace
}  // namespace tavrel::test
