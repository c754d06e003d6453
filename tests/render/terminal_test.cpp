// The text terminal: what escape sequences leave in the cells, the colour lookup, how
// the painter draws colours and attributes, and the view's font that fills the cells.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/program_dir.h"
#include "render/terminal_renderer.h"
#include "render/text.h"
#include "render_test_support.h"
#include "skins/font_lock.h"

namespace tavrel::test {
namespace {

struct CellCase {
  const char* input;  // fed to a fresh terminal; the cell under test is (0, 0)
  const char* data;
  const char* fg;
  const char* bg;
  bool bold, underscore, strike, reverse;
};

TEST(TextTerminal, EscapeSequencesSetColoursAndAttributes) {
  const CellCase cases[] = {
      {"A", "A", "default", "default", false, false, false, false},
      {"\x1b[31;44mA", "A", "red", "blue", false, false, false, false},
      {"\x1b[33mA", "A", "brown", "default", false, false, false, false},
      {"\x1b[93;100mA", "A", "brightbrown", "brightblack", false, false, false, false},
      {"\x1b[1mA", "A", "default", "default", true, false, false, false},
      {"\x1b[4mA", "A", "default", "default", false, true, false, false},
      {"\x1b[9mA", "A", "default", "default", false, false, true, false},
      {"\x1b[7mA", "A", "default", "default", false, false, false, true},
      {"\x1b[1;7;31mA\x1b[0m", "A", "red", "default", true, false, false, true},
      {"\x1b[38;5;208mA", "A", "ff6600", "default", false, false, false, false},
      {"\x1b[38;2;1;2;3mA", "A", "010203", "default", false, false, false, false},
      {"\x1b[31m\x1b[39mA", "A", "default", "default", false, false, false, false},
      {"\xc3\xa9", "\xc3\xa9", "default", "default", false, false, false, false},
      {"", "", "default", "default", false, false, false, false},
  };
  for (const auto& c : cases) {
    TextTerminal t(80, 24);
    t.feed(c.input);
    TerminalCell cell = t.screen.cell(0, 0);
    SCOPED_TRACE(c.input);
    EXPECT_EQ(cell.data, c.data);
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.underscore, c.underscore);
    EXPECT_EQ(cell.strikethrough, c.strike);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
}

TEST(TextTerminal, TextMovesTheCursorAndScrolls) {
  TextTerminal t(80, 24);
  EXPECT_EQ(t.screen.lines(), 24);
  EXPECT_EQ(t.screen.columns(), 80);
  t.feed("ab\r\ncd");
  EXPECT_EQ(t.screen.cell(0, 1).data, "b");
  EXPECT_EQ(t.screen.cell(1, 0).data, "c");
  // Pieces arrive split anywhere, escape sequences included.
  t.feed("\x1b[3");
  t.feed("2mG");
  EXPECT_EQ(t.screen.cell(1, 2).data, "G");
  EXPECT_EQ(t.screen.cell(1, 2).fg, "green");
  for (int i = 0; i < 30; ++i) t.feed("\r\nline");
  EXPECT_EQ(t.screen.cell(23, 0).data, "l");
  EXPECT_EQ(t.screen.cell(0, 0).data, "l");
  t.reset();
  EXPECT_EQ(t.screen.cell(23, 0).data, "");
  EXPECT_EQ(t.screen.cell(-1, 0).data, "");
  EXPECT_EQ(t.screen.cell(0, 80).data, "");
}

TEST(TextTerminal, ColourLookup) {
  EXPECT_EQ(_get_color("red"), (Rgb{205, 49, 49}));
  EXPECT_EQ(_get_color("brown"), (Rgb{229, 229, 16}));
  EXPECT_EQ(_get_color("yellow"), (Rgb{229, 229, 16}));
  EXPECT_EQ(_get_color("brightbrown"), (Rgb{245, 245, 67}));
  EXPECT_EQ(_get_color("default", true), (Rgb{255, 255, 255}));
  EXPECT_EQ(_get_color("default", false), std::nullopt);
  EXPECT_EQ(_get_color("ff8700", true), (Rgb{255, 255, 255}));
  EXPECT_EQ(_get_color("ff8700", false), std::nullopt);
  EXPECT_EQ(_get_color(Rgb{1, 2, 3}, false), (Rgb{1, 2, 3}));
}

class TerminalPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ensure_ttf_init());
    font = open_font(resource_path("font.ttf"), 16);
    ASSERT_TRUE(font) << "font.ttf beside the test executable";
    lh = font_height(font.get());
    cw = text_size(font.get(), "M").first;
    surface = make_opaque_surface(200, 100);
    fill_surface(surface.get(), Rgba{0, 0, 0, 255});
  }
  // Pixels of the cell at line 0, column col that are mostly lit.
  int count_bright(int col) {
    int n = 0;
    for (int y = 0; y < lh; ++y)
      for (int x = 0; x < cw; ++x) n += read_pixel(surface.get(), col * cw + x, y).r > 128 ? 1 : 0;
    return n;
  }
  // Counts the pixels of one cell (at line 0, column col) that have exactly colour c.
  int count(int col, Rgb c) {
    int n = 0;
    for (int y = 0; y < lh; ++y)
      for (int x = 0; x < cw; ++x) n += rgb_is(read_pixel(surface.get(), col * cw + x, y), c[0], c[1], c[2]) ? 1 : 0;
    return n;
  }
  FontPtr font;
  int lh = 0, cw = 0;
  SurfacePtr surface;
};

TEST_F(TerminalPaint, BlankTerminalPaintsNothing) {
  TextTerminal t(8, 2);
  GlyphCache glyphs;
  renderTerminal(surface.get(), t, font.get(), 0, 0, std::nullopt, &glyphs);
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_TRUE(rgb_is(read_pixel(surface.get(), x, y), 0, 0, 0));
}

TEST_F(TerminalPaint, ReverseDefaultCellIsAWhiteBlockWithABlackCharacter) {
  TextTerminal t(8, 2);
  t.feed("\x1b[7m \x1b[0m\x1b[7mI");
  renderTerminal(surface.get(), t, font.get());
  EXPECT_EQ(count(0, {255, 255, 255}), cw * lh);
  EXPECT_GT(count(1, {0, 0, 0}), 0);
  EXPECT_GT(count(1, {255, 255, 255}), cw * lh / 2);
}

TEST_F(TerminalPaint, ReversedColoursSwapForegroundAndBackground) {
  TextTerminal t(8, 2);
  t.feed("\x1b[31;44;7mW");
  renderTerminal(surface.get(), t, font.get());
  EXPECT_GT(count(0, {205, 49, 49}), cw * lh / 3);  // the cell filled in the old foreground
  EXPECT_GT(count(0, {36, 114, 200}), 0);           // the glyph in the old background
}

TEST_F(TerminalPaint, UnderscoreAndStrikethroughLines) {
  TextTerminal t(8, 2);
  t.feed("\x1b[4;32m \x1b[0m\x1b[9;32m ");
  renderTerminal(surface.get(), t, font.get(), 0, 0, 19);
  // A line height of 19: the underscore 17 pixels, the strikethrough 9 pixels below the top.
  for (int x = 0; x <= cw; ++x) EXPECT_TRUE(rgb_is(read_pixel(surface.get(), x, 17), 13, 188, 121)) << x;
  for (int x = cw + 1; x < 2 * cw; ++x) EXPECT_TRUE(rgb_is(read_pixel(surface.get(), x, 9), 13, 188, 121)) << x;
  EXPECT_TRUE(rgb_is(read_pixel(surface.get(), 2, 16), 0, 0, 0));
  EXPECT_TRUE(rgb_is(read_pixel(surface.get(), cw + 2, 10), 0, 0, 0));
}

TEST_F(TerminalPaint, BoldDrawsTheGlyphTwiceOnePixelApart) {
  TextTerminal plain(8, 2), bold(8, 2);
  plain.feed("|");
  bold.feed("\x1b[1m|");
  renderTerminal(surface.get(), plain, font.get());
  const int n_plain = count_bright(0);
  fill_surface(surface.get(), Rgba{0, 0, 0, 255});
  renderTerminal(surface.get(), bold, font.get());
  const int n_bold = count_bright(0);
  EXPECT_GT(n_plain, 0);
  EXPECT_GT(n_bold, n_plain);
}

TEST_F(TerminalPaint, CachedGlyphsPaintTheSameAsFreshOnes) {
  TextTerminal t(12, 3);
  t.feed("\x1b[31mHello\r\n\x1b[1;44mWorld\x1b[0m!");
  renderTerminal(surface.get(), t, font.get(), 2, 2);
  GlyphCache glyphs;
  SurfacePtr warm = make_opaque_surface(200, 100);
  renderTerminal(warm.get(), t, font.get(), 2, 2, std::nullopt, &glyphs);
  SurfacePtr other = make_opaque_surface(200, 100);
  fill_surface(other.get(), Rgba{0, 0, 0, 255});
  renderTerminal(other.get(), t, font.get(), 2, 2, std::nullopt, &glyphs);  // from the cache
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      ASSERT_TRUE(same_rgb(read_pixel(surface.get(), x, y), read_pixel(other.get(), x, y))) << x << "," << y;
}

// ---------------------------------------------------------------- the view's font

// Columns of the window's rows [y0, y0 + h) with a lit pixel (text is light on black).
std::vector<bool> lit_columns(SDL_Surface* s, int y0, int h) {
  std::vector<bool> lit(static_cast<std::size_t>(s->w), false);
  for (int x = 0; x < s->w; ++x)
    for (int y = y0; y < y0 + h && y < s->h && !lit[static_cast<std::size_t>(x)]; ++y)
      lit[static_cast<std::size_t>(x)] = read_pixel(s, x, y).r > 128;
  return lit;
}

// First and last lit column, or (-1, -1).
std::pair<int, int> ink_extent(const std::vector<bool>& lit) {
  int first = -1, last = -1;
  for (int x = 0; x < static_cast<int>(lit.size()); ++x)
    if (lit[static_cast<std::size_t>(x)]) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

class TerminalView : public RenderFixture {};

// Every cell is as wide as "M". With a proportional face an "l" sits alone in a cell made
// for an "M", and a line from the adapter reads "H e l l o  f r o m". The view's font must
// put each glyph where the one before it ends, as the same text typeset as one line.
TEST_F(TerminalView, ALineFromTheAdapterReadsAsTypesetText) {
  RenderThread& r = start();
  r._on_window_resized(900, 120);
  const std::string line = "Hello from the adapter, all ill-fitting lilliputian milk";
  shared.with_lock([&](SharedState& s) {
    s.legacy_ascii_pending = line;
    s.legacy_ascii_live = true;
  });
  frame();
  ASSERT_TRUE(probe(r)._term_font);
  TTF_Font* font = probe(r)._term_font.get();
  const int lh = font_height(font);

  SurfacePtr typeset = render_text(font, line, Rgb{255, 255, 255});
  ASSERT_TRUE(typeset);
  SurfacePtr flat = make_opaque_surface(typeset->w, typeset->h);
  fill_surface(flat.get(), Rgba{0, 0, 0, 255});
  blit_at(typeset.get(), flat.get(), 0, 0);
  const std::vector<bool> want = lit_columns(flat.get(), 0, flat->h);
  const std::vector<bool> got = lit_columns(probe(r)._display, 2, lh);

  // The same glyphs at the same places: the view's line starts at x = 2.
  const auto [want_first, want_last] = ink_extent(want);
  const auto [got_first, got_last] = ink_extent(got);
  ASSERT_GE(want_first, 0);
  EXPECT_EQ(got_first, want_first + 2);
  EXPECT_NEAR(got_last - got_first, want_last - want_first, 1) << "the line is spread over wider cells";
  int differ = 0;
  for (int x = 0; x < static_cast<int>(want.size()); ++x)
    differ += want[static_cast<std::size_t>(x)] != got[static_cast<std::size_t>(x + 2)] ? 1 : 0;
  EXPECT_LE(differ, static_cast<int>(line.size()) / 4) << "columns lit differently from the typeset line";
}

}  // namespace
}  // namespace tavrel::test
