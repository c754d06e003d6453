// Whole frames on the dummy video driver: the view chosen, the skin fitted to the window,
// the mirror drawn pixel for pixel, the terminal, the toast, the progress overlay, the
// scaled GUI layer and the deferred update offers.

#include <gtest/gtest.h>

#include "render/ssd_mirror.h"
#include "render/text.h"
#include "render_test_support.h"

namespace tavrel::test {
namespace {

class RenderFrame : public RenderFixture {};

TEST_F(RenderFrame, WithoutASkinTheWindowIsDarkGrey) {
  RenderThread& r = start();
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(0, 0), 20, 20, 20));
  EXPECT_TRUE(rgb_is(window_pixel(799, 559), 20, 20, 20));
  EXPECT_EQ(ctx()._gui_target, probe(r)._display);
  EXPECT_DOUBLE_EQ(ctx()._gui_scale, 1.0);
}

struct FitCase {
  int bg_w, bg_h, win_w, win_h;
  int drawn_w, drawn_h;
};

TEST_F(RenderFrame, SkinIsFittedTopLeftAndTheRestShowsTheBackgroundColour) {
  const FitCase cases[] = {
      {640, 480, 800, 560, 746, 560},
      {800, 560, 800, 560, 800, 560},
      {1000, 400, 800, 560, 800, 320},
      {300, 700, 800, 560, 240, 560},
      {64, 48, 300, 300, 300, 225},  // smaller than the window: enlarged
  };
  int n = 0;
  for (const auto& c : cases) {
    TestSkin s{"fit" + std::to_string(n), "Fit " + std::to_string(n), "nes"};
    s.backgrounds = {TestBackground{"Plain", c.bg_w, c.bg_h, Rgba{40, 40, 40, 255}, "#102030"}};
    SkinList skins = load({s});
    if (rt) rt->_shutdown();
    RenderThread& r = start(skins);
    std::shared_ptr<Skin> fit = find_skin(skins, "skins/" + s.folder);
    ASSERT_TRUE(fit);
    r._apply_skin(fit, &fit->backgrounds.front());
    r._on_window_resized(c.win_w, c.win_h);
    frame();
    SCOPED_TRACE(std::to_string(c.bg_w) + "x" + std::to_string(c.bg_h));
    ASSERT_TRUE(probe(r)._skin_scaled_size);
    EXPECT_EQ(*probe(r)._skin_scaled_size, std::make_pair(c.drawn_w, c.drawn_h));
    EXPECT_TRUE(rgb_is(window_pixel(c.drawn_w - 1, c.drawn_h - 1), 40, 40, 40));
    if (c.drawn_w < c.win_w) {
      EXPECT_TRUE(rgb_is(window_pixel(c.drawn_w, 0), 16, 32, 48));
    }
    if (c.drawn_h < c.win_h) {
      EXPECT_TRUE(rgb_is(window_pixel(0, c.drawn_h), 16, 32, 48));
    }
    ++n;
  }
}

TEST_F(RenderFrame, PressedButtonShowsAndTheSkinIsRenderedOnlyWhenItChanges) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});  // 64 x 48, button at (8, 8)
  RenderThread& r = start(skins);
  r._on_window_resized(128, 96);  // scale 2: the button covers (16..23, 16..23)
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(20, 20), 40, 40, 40));
  SDL_Surface* rendered = probe(r)._skin_surface.get();
  frame();
  EXPECT_EQ(probe(r)._skin_surface.get(), rendered);

  CtrlBits pressed(8, '\0');
  pressed[0] = '1';
  shared.with_lock([&](SharedState& s) {
    s.ctrl_type = "nes";
    s.ctrl_packet = std::make_shared<const CtrlBits>(pressed);
    s.ctrl_timestamp = 7;
  });
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(20, 20), 255, 0, 0));

  // A changed setting renders again without any report.
  rendered = probe(r)._skin_surface.get();
  settings->set("skin_bg_colors", {{"skins/nes:Plain", {1, 2, 300}}});
  frame();
  EXPECT_NE(probe(r)._skin_surface.get(), rendered);
  ASSERT_TRUE(probe(r)._skin_render_sig);
  EXPECT_EQ(probe(r)._skin_render_sig->fill, (Rgb{1, 2, 255}));
  settings->set("skin_bg_colors", SettingsValue::object());
  frame();
  EXPECT_EQ(probe(r)._skin_render_sig->fill, (Rgb{16, 32, 48}));
}

TEST_F(RenderFrame, MirrorIsDrawnPixelForPixelInsideItsFrame) {
  Bytes screen(1024, 0);
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 3));
  start();
  shared.with_lock([&](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(screen); });
  frame();
  ASSERT_TRUE(ctx()._ssd_surf);
  const SDL_Rect rr = ctx()._ssd_render_rect;
  EXPECT_EQ(rr.x, 4);
  EXPECT_EQ(rr.y, 82);
  EXPECT_EQ(rr.w, 792);
  EXPECT_EQ(rr.h, 396);
  SurfacePtr want = build_ssd_image(screen, 128, 64);
  for (int y = 0; y < rr.h; ++y) {
    for (int x = 0; x < rr.w; ++x) {
      Rgba src = read_pixel(want.get(), x * 128 / rr.w, y * 64 / rr.h);
      ASSERT_TRUE(same_rgb(window_pixel(rr.x + x, rr.y + y), src)) << x << "," << y;
    }
  }
  EXPECT_TRUE(rgb_is(window_pixel(400, 78), 60, 60, 60));   // frame band above the image
  EXPECT_TRUE(rgb_is(window_pixel(400, 81), 60, 60, 60));
  EXPECT_TRUE(rgb_is(window_pixel(0, 300), 60, 60, 60));    // left band
  EXPECT_TRUE(rgb_is(window_pixel(400, 77), 0, 0, 0));      // black above the frame
  EXPECT_TRUE(rgb_is(window_pixel(0, 78), 0, 0, 0));        // rounded corner
  EXPECT_TRUE(rgb_is(window_pixel(400, 478), 60, 60, 60));  // bottom band
  EXPECT_TRUE(rgb_is(window_pixel(400, 482), 0, 0, 0));
}

TEST_F(RenderFrame, MirrorGeometryFollowsTheAdaptersScreenAndTinyWindowsShowBlack) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) {
    s.screen_w = 0;
    s.screen_h = 5000;  // absent: the adapter's 128 by 64
    s.menu_pixels = std::make_shared<const Bytes>(1024, 0xFF);
  });
  frame();
  ASSERT_TRUE(ctx()._ssd_surf);
  EXPECT_EQ(ctx()._ssd_surf->w, 128);
  EXPECT_EQ(ctx()._ssd_surf->h, 64);
  r._on_window_resized(6, 300);
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(3, 150), 0, 0, 0));
  EXPECT_EQ(ctx()._ssd_render_rect.w, 0);
}

TEST_F(RenderFrame, TerminalViewNeedsLiveTextAndTheSetting) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  r._on_window_resized(400, 300);
  shared.with_lock([](SharedState& s) {
    s.legacy_ascii_pending = std::string("\x1b[7m  \x1b[0m");
    s.legacy_ascii_live = true;
  });
  frame();
  // A reversed blank is a white block from (2, 2).
  EXPECT_TRUE(rgb_is(window_pixel(3, 3), 255, 255, 255));
  EXPECT_TRUE(rgb_is(window_pixel(1, 1), 0, 0, 0));
  EXPECT_TRUE(rgb_is(window_pixel(399, 299), 0, 0, 0));

  settings->set("show_adapter_menu", 0);
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(3, 3), 40, 40, 40));  // the skin again

  // A changed font size applies from the next frame.
  settings->set("show_adapter_menu", 1);
  settings->set("adapter_menu_font_size", 30);
  frame();
  EXPECT_EQ(probe(r)._term_font_size, 30);
  // A size that is no number falls back to the default size.
  settings->set("adapter_menu_font_size", "junk");
  frame();
  EXPECT_EQ(probe(r)._term_font_size, 16);
}

TEST_F(RenderFrame, ToastShowsUntilItsDeadline) {
  RenderThread& r = start();
  r._show_toast("Saved", Rgb{80, 200, 120}, 1000);
  frame();
  // The box sits centred, 10 pixels above the bottom: its middle row is dimmed grey.
  const int box_bottom = 560 - 10 - 1;
  Rgba dimmed = window_pixel(400, box_bottom);
  EXPECT_LT(dimmed.r, 20);
  int green = 0;
  for (int y = 500; y < 560; ++y)
    for (int x = 300; x < 500; ++x) green += rgb_is(window_pixel(x, y), 80, 200, 120) ? 1 : 0;
  EXPECT_GT(green, 10);

  clock.advance_ns(1000);  // deadline reached
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(400, box_bottom), 20, 20, 20));
  probe(r)._status_msg.clear();
  probe(r)._status_until_ns = clock.now_ns() + 1'000'000'000LL;
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(400, box_bottom), 20, 20, 20));
}

// The toast box wraps its text with 8 pixels on every side, centred, 10 pixels above the
// bottom of the GUI layer; outside it the window keeps its fill.
TEST_F(RenderFrame, ToastBoxWrapsItsTextCentredAboveTheBottom) {
  RenderThread& r = start();
  for (const char* msg : {"Saved", "Could not check for updates."}) {
    SCOPED_TRACE(msg);
    r._show_toast(msg, Rgb{80, 200, 120}, 1'000'000'000LL);
    frame();
    const auto [tw, th] = text_size(probe(r)._toast_font, msg);
    const int box_w = tw + 16, box_h = th + 16;
    const int left = (800 - box_w) / 2, top = 560 - box_h - 10;
    const int mid_y = top + 2, mid_x = left + 2;  // inside the margin, clear of the text
    EXPECT_TRUE(rgb_is(window_pixel(left - 1, mid_y), 20, 20, 20));
    EXPECT_FALSE(rgb_is(window_pixel(left, mid_y), 20, 20, 20));
    EXPECT_FALSE(rgb_is(window_pixel(left + box_w - 1, mid_y), 20, 20, 20));
    EXPECT_TRUE(rgb_is(window_pixel(left + box_w, mid_y), 20, 20, 20));
    EXPECT_TRUE(rgb_is(window_pixel(mid_x, top - 1), 20, 20, 20));
    EXPECT_FALSE(rgb_is(window_pixel(mid_x, top), 20, 20, 20));
    EXPECT_FALSE(rgb_is(window_pixel(mid_x, 560 - 11), 20, 20, 20));
    EXPECT_TRUE(rgb_is(window_pixel(mid_x, 560 - 10), 20, 20, 20));
  }
}

TEST_F(RenderFrame, ProgressFrameDrawsTheOverlayAlone) {
  RenderThread& r = start();
  frame();
  shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Reading pak", 3, 8, false}; });
  probe(r)._status_msg = "hidden";
  probe(r)._status_until_ns = clock.now_ns() + 10'000'000'000LL;
  probe(*rt)._pending_update_info = Json{{"version", "V9"}};
  frame();
  // Bar 400 wide at (200, 268); fill 150.
  EXPECT_TRUE(rgb_is(window_pixel(300, 280), 60, 180, 60));
  EXPECT_TRUE(rgb_is(window_pixel(500, 280), 60, 60, 60));
  Rgba dim = window_pixel(10, 10);
  EXPECT_LT(dim.r, 20);  // the dark grey under the dim layer
  EXPECT_FALSE(ctx()._modal);  // offers wait while progress shows
  // The dim layer darkens what is left from frame to frame.
  frame();
  EXPECT_LT(window_pixel(10, 10).r, dim.r + (dim.r == 0 ? 1 : 0));

  shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Flashing FIRMWARE", 1, 2, true}; });
  frame();
  EXPECT_TRUE(rgb_is(window_pixel(300, 280), 200, 60, 60));
  int red = 0;
  for (int y = 292; y < 380; ++y)
    for (int x = 100; x < 700; ++x) red += rgb_is(window_pixel(x, y), 220, 50, 50) ? 1 : 0;
  EXPECT_GT(red, 50);  // the warning lines

  shared.with_lock([](SharedState& s) { s.progress.reset(); });
  frame();
  EXPECT_EQ(r._modal_type(), "update_available");
}

// A firmware operation shows its two warning lines, each centred in its own band below the
// percentage; the ink of each line spans the width of its exact text.
TEST_F(RenderFrame, FirmwareProgressShowsBothWarningLinesCentred) {
  RenderThread& r = start();
  frame();
  shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Flashing firmware", 5, 10, false}; });
  frame();

  const int bar_y = (560 - 24) / 2;
  const int pct_h = text_size(ctx()._prog_font, "50%").second;
  const char* lines[2] = {"DO NOT DISCONNECT OR POWER OFF THE DEVICE", "DO NOT CLOSE TAVREL DURING THE UPDATE"};
  int y = bar_y + 24 + 4 + pct_h + 8;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const auto [w, h] = text_size(probe(r)._prog_warn, line);
    const int left = 400 - w / 2;
    int ink_left = 800, ink_right = -1;
    for (int yy = y; yy < y + h; ++yy)
      for (int x = 0; x < 800; ++x) {
        Rgba p = window_pixel(x, yy);
        if (p.r > 120 && p.g < 90) {
          ink_left = std::min(ink_left, x);
          ink_right = std::max(ink_right, x);
        }
      }
    EXPECT_GE(ink_left, left);
    EXPECT_LE(ink_left, left + 4);
    EXPECT_LT(ink_right, left + w);
    EXPECT_GE(ink_right, left + w - 5);
    y += h + 2;
  }
}

TEST_F(RenderFrame, SmallWindowsScaleTheGuiLayerDown) {
  RenderThread& r = start();
  r._on_window_resized(285, 400);
  probe(r)._status_msg = "Scaled";
  probe(r)._status_until_ns = clock.now_ns() + 1'000'000'000LL;
  frame();
  EXPECT_DOUBLE_EQ(ctx()._gui_scale, 0.5);
  EXPECT_EQ(ctx()._gui_w, 570);
  EXPECT_EQ(ctx()._gui_h, 800);
  ASSERT_TRUE(probe(r)._gui_surf);
  EXPECT_EQ(ctx()._gui_target, probe(r)._gui_surf.get());
  EXPECT_LT(window_pixel(142, 400 - 8).r, 20);  // the toast box, at half size near the bottom
  EXPECT_TRUE(rgb_is(window_pixel(142, 100), 20, 20, 20));

  r._on_window_resized(1000, 180);
  frame();
  EXPECT_EQ(ctx()._gui_w, 1056);
  EXPECT_EQ(ctx()._gui_h, 190);

  // An open dialog lays out at full scale on the window itself.
  ctx()._open_modal(std::make_shared<LegacyModal>("settings"));
  frame();
  EXPECT_DOUBLE_EQ(ctx()._gui_scale, 1.0);
  EXPECT_FALSE(probe(r)._gui_surf);
  EXPECT_EQ(ctx()._gui_target, probe(r)._display);
}

TEST_F(RenderFrame, OneDeferredOfferOpensPerFrameProgramFirst) {
  RenderThread& r = start();
  probe(*rt)._pending_update_info = Json{{"version", "V3.0.0"}};
  probe(*rt)._pending_fw_update_info = Json{{"device", "GCN"}, {"version", "V2.5.0"}};
  frame();
  EXPECT_EQ(r._modal_type(), "update_available");
  EXPECT_TRUE(probe(*rt)._pending_fw_update_info);
  frame();
  EXPECT_EQ(r._modal_type(), "update_available");
  ctx()._close_modal();
  settings->set("disable_fw_update_check", true);
  frame();
  EXPECT_FALSE(ctx()._modal);  // waits while turned off...
  settings->set("disable_fw_update_check", false);
  frame();
  EXPECT_EQ(r._modal_type(), "fw_update_available");  // ...and opens once turned on again
  EXPECT_FALSE(probe(*rt)._pending_fw_update_info);
}

TEST_F(RenderFrame, SkinInfoBoxNamesSkinBackgroundAndAuthor) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  r._on_window_resized(600, 300);  // wide enough for the GUI layer at full scale
  frame();
  r._draw_skin_info_overlay();
  // The box's left edge at x = 8, its bottom 12 pixels above the window's bottom.
  Rgba inside = window_pixel(10, 300 - 12 - 3);
  EXPECT_LT(inside.r, 40);
  EXPECT_TRUE(rgb_is(window_pixel(7, 300 - 12 - 3), 40, 40, 40));
  int label = 0;
  for (int y = 200; y < 300; ++y)
    for (int x = 10; x < 200; ++x) label += rgb_is(window_pixel(x, y), 150, 160, 178) ? 1 : 0;
  EXPECT_GT(label, 10);
}

// The box is as wide as its widest "Label: value" line plus the margins, and an empty value
// is written as an em dash behind its label.
TEST_F(RenderFrame, SkinInfoBoxFitsItsWidestLineAndDashesEmptyValues) {
  struct Case {
    const char* name;
    const char* author;
    const char* widest;  // the line that sets the box width
  };
  const Case cases[] = {
      {"A Rather Long Skin Name For The Box", "", "Skin name: A Rather Long Skin Name For The Box"},
      {"Pad", "Somebody With A Long Author Name", "Author: Somebody With A Long Author Name"},
      {"P", "", "Background: Plain"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widest);
    TestSkin t{"info" + std::to_string(n++), c.name, "nes", c.author};
    SkinList skins = load({t});
    if (rt) rt->_shutdown();
    RenderThread& r = start(skins);
    std::shared_ptr<Skin> skin = find_skin(skins, "skins/" + t.folder);
    ASSERT_TRUE(skin);
    r._apply_skin(skin, &skin->backgrounds.front());
    r._on_window_resized(600, 300);  // the 64 x 48 picture covers 400 x 300 in (40, 40, 40)
    frame();
    r._draw_skin_info_overlay();

    const int lh = font_line_skip(ctx()._mb_font) + 1;
    const int box_w = text_size(ctx()._mb_font, c.widest).first + 12;
    const int box_h = lh * 3 + 12;
    const int top = 300 - box_h - 12;
    ASSERT_LT(8 + box_w, 400);
    // Right edge: the outline column is the box's last, the picture shows right of it.
    const int row = top + box_h - 3;
    EXPECT_FALSE(rgb_is(window_pixel(8 + box_w - 1, row), 40, 40, 40));
    EXPECT_TRUE(rgb_is(window_pixel(8 + box_w, row), 40, 40, 40));
    EXPECT_TRUE(rgb_is(window_pixel(20, top - 1), 40, 40, 40));
    EXPECT_FALSE(rgb_is(window_pixel(20, top), 40, 40, 40));

    // The author's value starts right behind "Author: "; an empty one is still drawn.
    const int value_x = 14 + text_size(ctx()._mb_font, "Author: ").first;
    int ink_before = 0, ink_after = 0;
    for (int y = top + 6 + 2 * lh; y < top + 6 + 3 * lh; ++y)
      for (int x = 14; x < 8 + box_w; ++x)
        if (window_pixel(x, y).r > 180) (x < value_x ? ink_before : ink_after) += 1;
    EXPECT_EQ(ink_before, 0);
    EXPECT_GT(ink_after, 0);
  }
}

TEST_F(RenderFrame, CloseIsRefusedDuringMaintenance) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Updating firmware", 1, 10, false}; });
  r._request_close();
  EXPECT_FALSE(r.quit_event().is_set());
  EXPECT_EQ(probe(r)._status_msg, "Firmware update in progress - close is temporarily disabled.");
  EXPECT_EQ(probe(r)._status_color, (Rgb{235, 120, 120}));
  EXPECT_EQ(probe(r)._status_until_ns, clock.now_ns() + 2'000'000'000LL);
  shared.with_lock([](SharedState& s) { s.progress.reset(); });
  r._request_close();
  EXPECT_TRUE(r.quit_event().is_set());
}

}  // namespace
}  // namespace tavrel::test
