// Word wrap, changelog lines and box, the skip and forced rules, and the worked layout
// examples of the update, firmware, first-run and About dialogs, measured with a
// fixed-advance test font (every code point 7 pixels wide).

#include <gtest/gtest.h>

#include "ui/dialogs/dialog_layouts.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/dialogs/update_rules.h"
#include "ui/modal.h"

namespace tavrel::test {
namespace {

// Counts UTF-8 code points by counting each byte that is not a continuation byte (top bits 10), so
// "é" (two bytes) and "•" (three bytes) each count as one.
int code_points(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
// Every width is 7 times the code point count, so "aa bb" is 35 pixels; the wrap and changelog
// cases pick their max widths around such exact multiples.
const TextWidthFn fixed7 = [](const std::string& s) { return 7 * code_points(s); };

using Lines = std::vector<std::string>;

// Empty or blank text still yields one empty line, not none. Runs of spaces, tabs and newlines
// collapse to one space. A word wider than max_w takes a line of its own and is never split:
// "wwwwwwwwwwww" is 84 pixels against 35, and at width 1 each word stands alone.
TEST(Wrap, GreedyFirstFitOnWhiteSpace) {
  struct Case {
    std::string text;
    int max_w;
    Lines want;
  } cases[] = {
      {"", 100, {""}},
      {"  \n\t  ", 100, {""}},
      {"ab  cd", 1000, {"ab cd"}},
      {"one\ntwo", 1000, {"one two"}},
      {"aa bb cc", 35, {"aa bb", "cc"}},                        // "aa bb" is exactly 35
      {"aa bb cc", 34, {"aa", "bb", "cc"}},
      {"a b wwwwwwwwwwww c d", 35, {"a b", "wwwwwwwwwwww", "c d"}},  // a too-wide word stands alone
      {"alpha beta gamma", 1, {"alpha", "beta", "gamma"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_words(fixed7, c.text, c.max_w), c.want) << c.text;
}

// Each version gives a yellow "Version X" heading, then one bullet line per item, then a blank
// black spacer. A version with no items still gets heading and spacer, so two versions with 2 and
// 0 items give (1+2+1)+(1+0+1) = 6 lines.
TEST(Changelog, DisplayLinesOfVersionsItemsAndSpacers) {
  Json cl = Json::parse(R"([["1.1", ["Fix one", "Fix two"]], ["1.2", []]])");
  auto lines = _build_changelog_lines(cl, fixed7, 200);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (ChangelogLine{"Version 1.1", {255, 200, 80}}));
  EXPECT_EQ(lines[1], (ChangelogLine{"\u2022 Fix one", {185, 185, 200}}));
  EXPECT_EQ(lines[2], (ChangelogLine{"\u2022 Fix two", {185, 185, 200}}));
  EXPECT_EQ(lines[3], (ChangelogLine{"", {0, 0, 0}}));
  EXPECT_EQ(lines[4].text, "Version 1.2");
  EXPECT_EQ(lines[5].text, "");
  // Items wrap to text_w - 8; later lines carry no bullet.
  auto wrapped = _build_changelog_lines(Json::parse(R"([["2", ["aaa bbb ccc"]]])"), fixed7, 8 + 7 * 9);
  // With text_w = 8 + 63, items wrap at 63 pixels, which is 9 code points: "aaa bbb" (7) fits but
  // "aaa bbb ccc" (11) does not. That gives heading, two item lines and spacer, four in all.
  ASSERT_EQ(wrapped.size(), 4u);
  EXPECT_EQ(wrapped[1].text, "\u2022 aaa bbb");
  EXPECT_EQ(wrapped[2].text, "ccc");
  // An empty array and a JSON value that is not an array both give no lines rather than failing.
  EXPECT_TRUE(_build_changelog_lines(Json::array(), fixed7, 200).empty());
  EXPECT_TRUE(_build_changelog_lines(Json("nonsense"), fixed7, 200).empty());
}

TEST(Changelog, VisibleLinesScrollClampAndBar) {
  // With fewer than three lines all of them show. Otherwise three are kept even when the room is
  // zero or negative, plus whole extra lines that fit: 47 / 16 = 2 extra, so 5.
  EXPECT_EQ(changelog_visible_lines(0, 500, 16), 0);
  EXPECT_EQ(changelog_visible_lines(2, 500, 16), 2);
  EXPECT_EQ(changelog_visible_lines(40, 0, 16), 3);
  EXPECT_EQ(changelog_visible_lines(40, -30, 16), 3);
  EXPECT_EQ(changelog_visible_lines(40, 47, 16), 5);
  // The extra height is lines beyond three times the line height, never negative: (10 - 3) * 16 =
  // 112.
  EXPECT_EQ(changelog_extra_height(0, 16), 0);
  EXPECT_EQ(changelog_extra_height(2, 16), 0);
  EXPECT_EQ(changelog_extra_height(10, 16), 112);
  // Scroll is clamped to 0..total - visible: 50 becomes 10 - 4 = 6, -3 becomes 0, and 0 when every
  // line is visible.
  EXPECT_EQ(changelog_clamp_scroll(50, 10, 4), 6);
  EXPECT_EQ(changelog_clamp_scroll(-3, 10, 4), 0);
  EXPECT_EQ(changelog_clamp_scroll(5, 10, 10), 0);
  // Four lines of 16 plus 8 padding make the box 72 high.
  SDL_Rect box{16, 100, 468, 4 * 16 + 8};
  // No scrollbar at all when every line fits.
  EXPECT_FALSE(changelog_scrollbar(box, 4, 4, 0).has_value());
  auto top = changelog_scrollbar(box, 10, 4, 0);
  auto bottom = changelog_scrollbar(box, 10, 4, 6);
  ASSERT_TRUE(top && bottom);
  // The track takes the box's right 8 pixels, inset 2 at top and bottom: y 100 + 2 = 102, height
  // 72 - 4 = 68.
  EXPECT_EQ(top->track.x, 16 + 468 - 8);
  EXPECT_EQ(top->track.y, 102);
  EXPECT_EQ(top->track.h, 68);
  EXPECT_EQ(top->thumb.h, 27);  // max(16, 68 * 4 / 10)
  EXPECT_EQ(top->thumb.y, 102);
  EXPECT_EQ(bottom->thumb.y, top->track.y + top->track.h - top->thumb.h);  // touches the bottom
}

// The wheel handler reads cl_rect, cl_lines_count, cl_vis and cl_scroll from the modal map. A
// negative wheel value scrolls down by its size (-3 gives 3), and from 3 a wheel of -10 clamps at
// 10 - 4 = 6.
TEST(Changelog, WheelOverTheBoxScrollsWithinItsRange) {
  Json m = {{"cl_rect", rect_json({100, 50, 200, 80})}, {"cl_lines_count", 10}, {"cl_vis", 4}, {"cl_scroll", 0}};
  EXPECT_TRUE(_modal_scroll_changelog(m, -3, 100, 50));  // top left pixel is inside
  EXPECT_EQ(m["cl_scroll"], 3);
  EXPECT_TRUE(_modal_scroll_changelog(m, -10, 150, 60));
  EXPECT_EQ(m["cl_scroll"], 6);
  EXPECT_TRUE(_modal_scroll_changelog(m, 1, 150, 60));
  EXPECT_EQ(m["cl_scroll"], 5);
  // The box covers x 100..299 and y 50..129, so its right and bottom edges are outside.
  EXPECT_FALSE(_modal_scroll_changelog(m, 1, 300, 60));  // one pixel right of the box
  EXPECT_FALSE(_modal_scroll_changelog(m, 1, 150, 130));  // one pixel below
  EXPECT_EQ(m["cl_scroll"], 5);
  // A null cl_rect means no changelog box, so the wheel is not taken.
  Json none = {{"cl_rect", nullptr}, {"cl_scroll", 0}};
  EXPECT_FALSE(_modal_scroll_changelog(none, 1, 0, 0));
  Json two = {{"cl_rect", rect_json({0, 0, 50, 50})}, {"cl_lines_count", 2}, {"cl_vis", 2}, {"cl_scroll", 0}};
  // Over a box whose lines all fit, the wheel is still taken (true) although the scroll stays 0.
  EXPECT_TRUE(_modal_scroll_changelog(two, -1, 1, 1));
  EXPECT_EQ(two["cl_scroll"], 0);
}

// A version counts as skipped only when it equals the skipped string exactly, case and "V"
// included. An empty, missing or null version is never skipped, even against an empty skipped
// string.
TEST(UpdateRules, AppSkipRule) {
  struct Case {
    Json info;
    std::string skipped;
    bool want;
  } cases[] = {
      {{{"version", "V2.1.0"}}, "V2.1.0", true},  {{{"version", "V2.1.0"}}, "2.1.0", false},
      {{{"version", "v2.1.0"}}, "V2.1.0", false}, {{{"version", "V2.2.0"}}, "V2.1.0", false},
      {{{"version", ""}}, "", false},             {Json::object(), "", false},
      {{{"version", nullptr}}, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app_update_skipped(c.info, c.skipped), c.want) << c.info.dump();
}

// Skips are looked up by device name, a missing name acting as the empty key, and need the exact
// version: 1.10.5 and 1.12.0 are not skipped under 1.11.0. In these cases a forced update is never
// skipped. Forcing holds for "V1.10.0" with surrounding white space, but not for a lowercase "v"
// or an empty version.
TEST(UpdateRules, FirmwareSkipAndForcedRules) {
  Json skips = {{"Pad", "1.11.0"}, {"", "1.0"}};
  struct Case {
    std::string device_version;
    Json info;
    bool forced, skipped;
  } cases[] = {
      {"V1.9.0", {{"device", "Pad"}, {"version", "1.11.0"}}, false, true},
      {"V1.9.0", {{"device", "Pad"}, {"version", "1.12.0"}}, false, false},
      {"V1.9.0", {{"device", "Pad"}, {"version", "1.10.5"}}, false, false},
      {"V1.9.0", {{"device", "Other"}, {"version", "1.11.0"}}, false, false},
      {"V1.9.0", {{"device", ""}, {"version", "1.0"}}, false, true},  // the empty name is a key too
      {"V1.9.0", {{"version", "1.0"}}, false, true},
      {"V1.9.0", {{"device", "Pad"}, {"version", ""}}, false, false},
      {"V1.10.0", {{"device", "Pad"}, {"version", "1.11.0"}}, true, false},
      {"  V1.10.0 \t", {{"device", "Pad"}, {"version", "1.11.0"}}, true, false},
      {"v1.10.0", {{"device", "Pad"}, {"version", "1.11.0"}}, false, true},
      {"", {{"device", "Pad"}, {"version", "1.11.0"}}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw_update_forced(c.device_version), c.forced) << c.device_version;
    EXPECT_EQ(fw_update_skipped(c.info, c.device_version, skips), c.skipped) << c.device_version << c.info.dump();
  }
  // When the skips map is not an object, nothing counts as skipped.
  EXPECT_FALSE(fw_update_skipped({{"device", "Pad"}, {"version", "1.11.0"}}, "V1.0", Json("junk")));
}

TEST(UpdateAvailableLayout, WorkedExamples) {
  const int lh_prog = 19, cl = 16;
  // One-line heading with a changelog: 132 + lh_prog + 4 * CL_LH; without: 126 + lh_prog + 3 * CL_LH.
  EXPECT_EQ(update_available_heights(lh_prog, cl, 1, 5).h_must, 132 + lh_prog + 4 * cl);
  EXPECT_EQ(update_available_heights(lh_prog, cl, 1, 0).h_must, 126 + lh_prog + 3 * cl);
  // 800 by 560, 40 display lines: the panel fills the height, the intro shows, the box
  // shows 3 + the rest in whole lines.
  auto h = update_available_heights(lh_prog, cl, 1, 40);
  // Forty display lines want more than the window, so the wished panel height is capped at the
  // window's 560.
  int panel_h = update_available_wished_h(h, 560);
  EXPECT_EQ(panel_h, 560);
  auto f = update_available_fit(h, panel_h, cl, 40);
  EXPECT_TRUE(f.show_intro);
  // The box keeps three lines plus as many whole lines as the room left after h_must and the intro
  // allows, capped at the line count.
  EXPECT_EQ(f.cl_vis, std::min(40, 3 + (560 - h.h_must - h.h_intro) / cl));
  EXPECT_LT(f.cl_vis, 40);
  // Two display lines: a box two lines high.
  auto h2 = update_available_heights(lh_prog, cl, 1, 2);
  EXPECT_EQ(update_available_fit(h2, update_available_wished_h(h2, 560), cl, 2).cl_vis, 2);
  // No changelog: the panel is h_must + h_intro.
  auto h0 = update_available_heights(lh_prog, cl, 1, 0);
  EXPECT_EQ(update_available_wished_h(h0, 560), h0.h_must + h0.h_intro);
  EXPECT_TRUE(update_available_fit(h0, h0.h_must + h0.h_intro, cl, 0).show_intro);
  // A short window: the intro goes first, the box keeps three lines, never below h_must + 4.
  EXPECT_EQ(update_available_wished_h(h, 100), h.h_must + 4);
  // In a 100-pixel window the wished height floors at h_must + 4. The fit then drops the intro
  // first and keeps the three-line minimum box.
  auto fs = update_available_fit(h, h.h_must + 4, cl, 40);
  EXPECT_FALSE(fs.show_intro);
  EXPECT_EQ(fs.cl_vis, 3);
}

TEST(FwOfferLayout, WorkedExamples) {
  const int lp = 19, lm = 16;
  // h_must is the sum of fixed rows plus one heading line lp; the forced variant below has 22 less
  // for the missing check box row.
  auto h = fw_offer_heights(lp, lm, 1, 1, 1, 12, false);
  EXPECT_EQ(h.h_must, 34 + 16 + lp + 8 + 22 + 26 + 8 + 4);
  EXPECT_EQ(h.h_info, lm + 6);
  EXPECT_EQ(h.h_warn, lm + 8);
  EXPECT_EQ(h.h_cl_min, lm + 6 + 3 * lm + 8 + 6);
  // Forced: no check box row.
  EXPECT_EQ(fw_offer_heights(lp, lm, 1, 1, 1, 12, true).h_must, h.h_must - 22);
  // Ample room shows everything.
  auto f = fw_offer_fit(h, fw_offer_wished_h(h, 2000), lm, 12);
  EXPECT_TRUE(f.show_info && f.show_warn);
  EXPECT_EQ(f.cl_vis, 12);
  // Too short for the box: heading row and box go, text stays.
  auto g = fw_offer_fit(h, h.h_must + h.h_info + h.h_warn + h.h_cl_min - 1, lm, 12);
  // One pixel short of the minimum box height drops the box entirely (cl_vis 0) while both text
  // blocks stay.
  EXPECT_TRUE(g.show_info && g.show_warn);
  EXPECT_EQ(g.cl_vis, 0);
  // Shorter: the warning goes first, then the question.
  auto w = fw_offer_fit(h, h.h_must + h.h_info + h.h_warn - 1, lm, 12);
  EXPECT_TRUE(w.show_info);
  EXPECT_FALSE(w.show_warn);
  // One pixel short of room for the info text drops both texts, the warning having gone already.
  auto q = fw_offer_fit(h, h.h_must + h.h_info - 1, lm, 12);
  EXPECT_FALSE(q.show_info || q.show_warn);
  // No changelog: the wished height is h_must + h_info + h_warn.
  auto n = fw_offer_heights(lp, lm, 1, 1, 1, 0, false);
  EXPECT_EQ(fw_offer_wished_h(n, 560), n.h_must + n.h_info + n.h_warn);
  // Without a changelog the wished height is capped by the window but floors at h_must + 4, as
  // with the update dialog.
  EXPECT_EQ(fw_offer_wished_h(n, 50), n.h_must + 4);
  // A two-line heading moves everything down by one heading line.
  EXPECT_EQ(fw_offer_heights(lp, lm, 2, 1, 1, 0, false).h_must, n.h_must + lp);
}

TEST(FwCheckLayout, WorkedExamples) {
  EXPECT_EQ(fw_check_idle_h(16, 1, 1), 134);
  EXPECT_EQ(fw_check_result_h(16), 132);
  struct Case {
    double t;
    int dots;
  } cases[] = {{10.0, 0}, {10.5, 1}, {11.0, 2}, {11.5, 3}, {12.0, 0}, {12.49, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(fw_check_waiting_text(c.t), "Checking for updates" + std::string(c.dots, '.')) << c.t;
}

// Only "up_to_date" gets the green headline and the fw_check_ok action; every other view closes
// the modal.
TEST(FwCheckAnswers, OnlyAnAnswerFromTheManifestReadsAsUpToDate) {
  const struct {
    const char* view;
    const char* headline;
    const char* detail;
    const char* ok_action;
  } cases[] = {
      {"up_to_date", "Your firmware is up to date.", "Pad V1.2.0", "fw_check_ok"},
      {"failed", "Could not check for updates.", "The update information could not be fetched or read.",
       "close_modal"},
      {"not_connected", "No adapter is connected.", "Connect the adapter and try again.", "close_modal"},
      {"unidentified", "The adapter's firmware could not be identified.",
       "The adapter did not report which firmware it runs.", "close_modal"},
      {"other_device", "The adapter has changed.", "The check was made for another device.", "close_modal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    const FwCheckAnswer a = fw_check_answer(c.view, "Pad", "V1.2.0");
    EXPECT_EQ(a.headline, c.headline);
    EXPECT_EQ(a.detail, c.detail);
    EXPECT_STREQ(a.ok_action, c.ok_action);
    EXPECT_EQ(a.headline_color == (Rgb{80, 200, 120}), std::string(c.view) == "up_to_date");
  }
  // The up-to-date line names the device as the dialog holds it.
  EXPECT_EQ(fw_check_answer("up_to_date", "Pad", "").detail, "Pad");
  EXPECT_EQ(fw_check_answer("up_to_date", "", "").detail, "your device");
}

TEST(FirstRunLayout, ViewsProgressAndErrorText) {
  // Only "downloading" and "extracting" map to the progress view and "error" to the error view;
  // null, "done" and unknown states give the choice view.
  EXPECT_EQ(wizard_view(std::nullopt), WizardView::choice);
  EXPECT_EQ(wizard_view("downloading"), WizardView::progress);
  EXPECT_EQ(wizard_view("extracting"), WizardView::progress);
  EXPECT_EQ(wizard_view("error"), WizardView::error);
  EXPECT_EQ(wizard_view("done"), WizardView::choice);
  EXPECT_EQ(wizard_view("whatever"), WizardView::choice);
  struct Case {
    double p;
    int fill;
    const char* pct;
  } cases[] = {{0.0, 0, "0 %"}, {0.001, 8, "0 %"}, {0.42, 208, "42 %"}, {0.999, 495, "99 %"}, {1.0, 496, "100 %"}};
  for (const auto& c : cases) {
    EXPECT_EQ(wizard_fill_w(496, c.p), c.fill) << c.p;
    EXPECT_EQ(wizard_percent_text(c.p), c.pct) << c.p;
  }
  std::string e80(80, 'x'), e81(81, 'y');
  // Error text up to 80 code points is kept whole; longer text is cut to 77 code points plus an
  // ellipsis, counted in code points and not bytes.
  EXPECT_EQ(wizard_error_text(e80), e80);
  EXPECT_EQ(wizard_error_text(e81), std::string(77, 'y') + "\u2026");
  std::string wide;
  for (int i = 0; i < 81; ++i) wide += "\u00e9";  // two bytes each: cut on code points
  EXPECT_EQ(wizard_error_text(wide), wide.substr(0, 77 * 2) + "\u2026");
  // The hover colour adds 30 to each channel, clamped at 255.
  EXPECT_EQ(hover_by_rule({60, 100, 240}), (std::vector<int>{90, 130, 255}));
}

TEST(AboutLayout, LogoBoxAndSize) {
  // For a 520-wide panel the logo box is 197 wide and the panel height less 90 high: 280 gives
  // 190.
  EXPECT_EQ(about_logo_box(520, 280), (std::pair<int, int>{197, 190}));
  EXPECT_EQ(about_logo_box(520, 200), (std::pair<int, int>{197, 110}));
  EXPECT_EQ(about_logo_box(520, 240), (std::pair<int, int>{197, 150}));
  // The logo keeps its aspect within the box and is never enlarged: 400x400 shrinks to 190x190,
  // and 100x50 stays as it is. A 10000x1 image keeps a height of 1.
  EXPECT_EQ(about_logo_size(400, 400, 197, 190), (std::pair<int, int>{190, 190}));
  EXPECT_EQ(about_logo_size(100, 50, 197, 190), (std::pair<int, int>{100, 50}));
  EXPECT_EQ(about_logo_size(10000, 1, 197, 190), (std::pair<int, int>{197, 1}));
}

}  // namespace
}  // namespace tavrel::test
