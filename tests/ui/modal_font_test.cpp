// The five dialog fonts: sizes at each scale, the cache, and failures.

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modal_ui_support.h"
#include "platform/program_dir.h"
#include "render/modal_font_scaler.h"

namespace tavrel::test {
namespace {

TEST(ModalFontSizes, ScaledSizesPerKeyAndScale) {
  // Base pixel sizes of the five keys, in the order the probes read them: mb, toast, prog,
  // prog_warn, dlg_title.
  const int base[] = {13, 15, 16, 15, 17};
  struct {
    double scale;
    int want[5];
  } cases[] = {
      {1.0, {13, 15, 16, 15, 17}},
      {2.0, {13, 15, 16, 15, 17}},  // never enlarged
      {0.75, {10, 11, 12, 11, 13}},
      {0.5, {8, 8, 8, 8, 8}},  // dlg_title 8.5 rounds to the even 8
      {0.0, {8, 8, 8, 8, 8}},
      {-1.0, {8, 8, 8, 8, 8}},
      {std::numeric_limits<double>::quiet_NaN(), {13, 15, 16, 15, 17}},
  };
  // Each scale is checked on all five keys. At 0.75, 13 gives 9.75, which becomes 10, and 17 gives
  // 12.75, which becomes 13. At 0.5 every size, even 6.5 from 13, is raised to 8.
  for (const auto& c : cases) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ModalFontScaler::_scaled_size(base[i], c.scale), c.want[i]) << c.scale;
  }
  // A base large enough to stay above 8 shows the half-to-even rounding on its own.
  EXPECT_EQ(ModalFontScaler::_scaled_size(27, 0.5), 14);  // 13.5 rounds to the even 14
}

class ModalFontCache : public ModalFixture {};

TEST_F(ModalFontCache, ResetInstallsTheSameCachedFontsAndApplyAddsScaledOnes) {
  RenderThread& r = start();
  ModalFontScaler fs(resource_path("font.ttf"));
  EXPECT_EQ(fs.cache_size(), 0u);
  // reset fills the empty cache with the five fonts at scale 1.
  fs.reset(r);
  const TTF_Font* first[] = {probe(r)._mb_font, probe(r)._toast_font, probe(r)._prog_font, probe(r)._prog_warn,
                             probe(r)._dlg_title_font};
  EXPECT_EQ(fs.cache_size(), 5u);
  // toast and prog_warn are both 15 pixels: two fonts, one bold.
  EXPECT_NE(probe(r)._toast_font, probe(r)._prog_warn);
  EXPECT_EQ(TTF_GetFontStyle(probe(r)._prog_warn) & TTF_STYLE_BOLD, TTF_STYLE_BOLD);
  EXPECT_EQ(TTF_GetFontStyle(probe(r)._dlg_title_font) & TTF_STYLE_BOLD, TTF_STYLE_BOLD);
  EXPECT_EQ(TTF_GetFontStyle(probe(r)._mb_font) & TTF_STYLE_BOLD, 0);
  // _get_font("mb", 1.0) returns a font as tall as the one reset installed.
  EXPECT_EQ(TTF_FontHeight(probe(r)._mb_font), TTF_FontHeight(fs._get_font("mb", 1.0)));

  fs.reset(r);
  EXPECT_EQ(fs.cache_size(), 5u);
  const TTF_Font* again[] = {probe(r)._mb_font, probe(r)._toast_font, probe(r)._prog_font, probe(r)._prog_warn,
                             probe(r)._dlg_title_font};
  // A second reset hands back the cached pointers; it opens no new fonts.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(first[i], again[i]);

  fs.apply(r, 0.75);
  // At 0.75 the sizes are 10, 11, 12, 11 and 13. toast and prog_warn share 11 but differ in
  // boldness, so five new entries are added.
  EXPECT_EQ(fs.cache_size(), 10u);
  EXPECT_NE(probe(r)._mb_font, first[0]);
  EXPECT_LT(TTF_FontHeight(probe(r)._mb_font), TTF_FontHeight(first[0]));
  EXPECT_EQ(TTF_GetFontStyle(probe(r)._dlg_title_font) & TTF_STYLE_BOLD, TTF_STYLE_BOLD);

  fs.reset(r);
  const TTF_Font* back[] = {probe(r)._mb_font, probe(r)._toast_font, probe(r)._prog_font, probe(r)._prog_warn,
                            probe(r)._dlg_title_font};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(first[i], back[i]);
  // The 0.75 entries stay in the cache after returning to scale 1.
  EXPECT_EQ(fs.cache_size(), 10u);
}

TEST_F(ModalFontCache, MissingFileFailsAtFirstUseAndUnknownKeyIsAnError) {
  RenderThread& r = start();
  ModalFontScaler fs((tmp.path() / "no-such-font.ttf").string());  // constructing opens nothing
  // The bad path shows only here, as a runtime_error, and the cache stays empty.
  EXPECT_THROW(fs.reset(r), std::runtime_error);
  EXPECT_EQ(fs.cache_size(), 0u);
  ModalFontScaler good(resource_path("font.ttf"));
  // A key outside the five throws out_of_range and caches nothing.
  EXPECT_THROW(good._get_font("menu", 1.0), std::out_of_range);
  EXPECT_EQ(good.cache_size(), 0u);
}

}  // namespace
}  // namespace tavrel::test
