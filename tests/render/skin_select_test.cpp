// Which skin and background are shown, the window size that goes with each pair, the
// window title, and the catalogue hand-over with its default skins.

#include <gtest/gtest.h>

#include <algorithm>

#include "render_test_support.h"

namespace tavrel::test {
namespace {

// Reads the size SDL itself holds for the window, so tests can compare the real window with the
// _win_w and _win_h the context records.
std::pair<int, int> sdl_window_size(RenderThread& r) {
  int w = 0, h = 0;
  SDL_GetWindowSize(probe(r)._window.get(), &w, &h);
  return {w, h};
}

std::string sdl_title(RenderThread& r) { return SDL_GetWindowTitle(probe(r)._window.get()); }

// Builds a test skin with two backgrounds of different native sizes. Dark at index 0 (80×40) is
// the size the window falls back to when no usable entry is stored, and Light (100×50) gives a
// second pair to switch to and from.
TestSkin two_backgrounds(const std::string& folder, const std::string& name, const std::string& type,
                         const std::string& author = "") {
  TestSkin s{folder, name, type, author};
  s.backgrounds = {TestBackground{"Dark", 80, 40}, TestBackground{"Light", 100, 50}};
  return s;
}

class SkinSelection : public RenderFixture {};

// No last_controller_type is saved, but both types have a saved skin. Start picks the gamecube
// skin and records its type in the context and in the settings.
TEST_F(SkinSelection, FirstSkinFollowsTheSavedTypesInTheirOrder) {
  SkinList skins = load({TestSkin{"gc", "Pad GC", "gamecube"}, TestSkin{"nes", "Pad NES", "nes"}});
  settings->set("skin_nes", "skins/nes");
  settings->set("skin_gamecube", "skins/gc");
  start(skins);
  ASSERT_TRUE(ctx()._skin);
  EXPECT_EQ(ctx()._skin->type, "gamecube");
  EXPECT_EQ(ctx()._last_ctrl_type, "gamecube");
  EXPECT_EQ(settings->get_text("last_controller_type"), "gamecube");
}

// The saved type has no loaded skin, so start shows skins.front() (the n64 skin) and takes its
// type. The last check shows the saved snes stays in the settings.
TEST_F(SkinSelection, SavedTypeWithoutSkinsFallsBackToTheFirstSkin) {
  SkinList skins = load({TestSkin{"n64", "Pad N64", "n64"}, TestSkin{"nes", "Pad NES", "nes"}});
  settings->set("last_controller_type", "snes");
  start(skins);
  ASSERT_TRUE(ctx()._skin);
  EXPECT_EQ(ctx()._skin, skins.front());
  EXPECT_EQ(ctx()._last_ctrl_type, skins.front()->type);
  // The fallback writes nothing.
  EXPECT_EQ(settings->get_text("last_controller_type"), "snes");
}

// Without any skin the window keeps the default 800×560 and the bare version title. The saved type
// is still loaded into the context.
TEST_F(SkinSelection, NoSkinsMeansTheDefaultWindow) {
  settings->set("last_controller_type", "n64");
  RenderThread& r = start();
  EXPECT_FALSE(ctx()._skin);
  EXPECT_EQ(ctx()._last_ctrl_type, "n64");
  EXPECT_EQ(ctx()._win_w, 800);
  EXPECT_EQ(ctx()._win_h, 560);
  EXPECT_EQ(sdl_window_size(r), std::make_pair(800, 560));
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0");
  EXPECT_EQ(r._skin_caption(), "Tavrel V2.0.0");
}

// Nothing saved and nothing loaded: the type stays empty and start writes no type back.
TEST_F(SkinSelection, NoSavedTypeAndNoSkins) {
  RenderThread& r = start();
  EXPECT_FALSE(ctx()._skin);
  EXPECT_EQ(ctx()._last_ctrl_type, "");
  EXPECT_EQ(sdl_window_size(r), std::make_pair(800, 560));
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0");
  EXPECT_EQ(settings->get_text("last_controller_type"), "");
}

// One row of the size table: the skin_window_sizes value to install and the size expected once the
// Dark background is applied.
struct SizeCase {
  const char* name;
  SettingsValue sizes;  // skin_window_sizes
  std::pair<int, int> want;
};

TEST_F(SkinSelection, WindowSizePerSkinAndBackground) {
  SkinList skins = load({two_backgrounds("pad", "Pad", "nes", "Pixel")});
  ASSERT_EQ(skins.size(), 1u);
  RenderThread& r = start(skins);
  const std::shared_ptr<Skin>& s = skins.front();
  const Background* dark = &s->backgrounds[0];
  const Background* light = &s->backgrounds[1];
  // Sizes are stored under "<skin folder>:<background name>". This check pins that combined key
  // for Dark before the table relies on it.
  ASSERT_EQ(background_setting_key(*s, *dark), "skins/pad:Dark");
  // Traced rules: a two-element list of positive whole numbers under the combined key wins, e.g.
  // {640, 480} over the legacy bg0.png entry. Zero, negative, text, three items, 812.5, 100000 or
  // a non-list value are refused, and the native 80×40 is used. 812.0 counts as whole. A refused
  // combined entry still lets a valid legacy entry apply (300×200). An entry for Light never sizes
  // Dark.
  const SizeCase cases[] = {
      {"none", SettingsValue::object(), {80, 40}},
      {"combo key", {{"skins/pad:Dark", {812, 460}}}, {812, 460}},
      {"legacy key", {{"skins/pad:bg0.png", {300, 200}}}, {300, 200}},
      {"combo key wins", {{"skins/pad:bg0.png", {300, 200}}, {"skins/pad:Dark", {640, 480}}}, {640, 480}},
      {"other background", {{"skins/pad:Light", {999, 999}}}, {80, 40}},
      {"zero", {{"skins/pad:Dark", {0, 460}}}, {80, 40}},
      {"negative", {{"skins/pad:Dark", {-5, 460}}}, {80, 40}},
      {"text", {{"skins/pad:Dark", {"812", 460}}}, {80, 40}},
      {"three", {{"skins/pad:Dark", {812, 460, 1}}}, {80, 40}},
      {"fraction", {{"skins/pad:Dark", {812.5, 460}}}, {80, 40}},
      {"whole real", {{"skins/pad:Dark", {812.0, 460}}}, {812, 460}},
      {"too large", {{"skins/pad:Dark", {100000, 460}}}, {80, 40}},
      {"not a list", {{"skins/pad:Dark", "812x460"}}, {80, 40}},
      {"bad combo, good legacy", {{"skins/pad:Dark", {0, 0}}, {"skins/pad:bg0.png", {300, 200}}}, {300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings->set("skin_window_sizes", c.sizes);
    // Light is applied first so every case starts from another size, and applying Dark must really
    // resize the window rather than keep what the last case left.
    r._apply_skin(s, light);  // a different pair first
    r._apply_skin(s, dark);
    EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), c.want);
    EXPECT_EQ(sdl_window_size(r), c.want);
    EXPECT_EQ(ctx()._bg, dark);
    // Applying a skin drops the rendered skin surface, so the next draw builds it again at the new
    // size.
    EXPECT_FALSE(probe(r)._skin_surface);
  }
}

// Title format: version, em dash, skin name, then background and author joined by middle dots,
// then the size with ×. The author part appears only when the skin has one. The second skin has no
// stored size, so its native 100×50 appears.
TEST_F(SkinSelection, CaptionNamesSkinBackgroundAuthorAndSize) {
  SkinList skins = load({two_backgrounds("pad", "Pad", "nes", "Pixel"), two_backgrounds("pad2", "Pad Two", "snes")});
  ASSERT_EQ(skins.size(), 2u);
  settings->set("skin_window_sizes", {{"skins/pad:Dark", {812, 460}}});
  RenderThread& r = start(skins);
  r._apply_skin(skins[0], &skins[0]->backgrounds[0]);
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0 \u2014 Pad \u00b7 Dark \u00b7 Pixel (812\u00d7460)");
  r._apply_skin(skins[1], &skins[1]->backgrounds[1]);
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0 \u2014 Pad Two \u00b7 Light (100\u00d750)");
}

TEST_F(SkinSelection, ResizeRemembersTheSizeAndResetForgetsIt) {
  SkinList skins = load({two_backgrounds("pad", "Pad", "nes")});
  settings->set("skin_window_sizes", {{"skins/pad:bg0.png", {300, 200}}});
  RenderThread& r = start(skins);
  ASSERT_TRUE(ctx()._skin);
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(300, 200));  // the legacy entry

  // Drawing first creates the skin surface, so the resize below can show that the surface is kept.
  r._draw_skin();
  ASSERT_TRUE(probe(r)._skin_surface);
  // A resize sets the window, drops only the scaled copy and puts the new size in the title. It
  // also stores the size under Dark's combined key. Reading the file through a fresh Settings
  // shows the value reached disk.
  r._on_window_resized(400, 250);
  EXPECT_EQ(sdl_window_size(r), std::make_pair(400, 250));
  EXPECT_TRUE(probe(r)._skin_surface);  // the rendered skin stays; only its scaled copy goes
  EXPECT_FALSE(probe(r)._skin_scaled_surface);
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0 \u2014 Pad \u00b7 Dark (400\u00d7250)");
  Settings reread(settings->path());
  SettingsValue sizes = reread.get("skin_window_sizes");
  EXPECT_EQ(sizes["skins/pad:Dark"], SettingsValue::array({400, 250}));

  // The other background remembers its own size.
  r._apply_skin(ctx()._skin, &ctx()._skin->backgrounds[1]);
  // Light has no stored size, so it gets its native 100×50. Going back to Dark finds the 400×250
  // just stored.
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(100, 50));
  r._apply_skin(ctx()._skin, &ctx()._skin->backgrounds[0]);
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(400, 250));

  // Reset returns Dark to its native 80×40 and removes only the combined key. The legacy bg0.png
  // entry is left, so it applies again on the next application (300×200).
  r._reset_window_size();
  EXPECT_EQ(sdl_window_size(r), std::make_pair(80, 40));
  sizes = settings->get("skin_window_sizes");
  EXPECT_FALSE(sizes.contains("skins/pad:Dark"));
  EXPECT_TRUE(sizes.contains("skins/pad:bg0.png"));
  // The legacy entry brings its size back on the next application.
  r._apply_skin(ctx()._skin, &ctx()._skin->backgrounds[0]);
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(300, 200));
}

// The skin folder and background names carry a trailing space, a leading space and a "./" prefix.
// The saved choices use those raw forms, yet must still be found at start, after each catalogue
// refresh and after a restart.
TEST_F(SkinSelection, SkinsNamedInOtherFormsKeepTheirSettingsThroughRefreshAndRestart) {
  // The store keeps "skins/pad " as "skins/pad", " Light" as "Light", "./Dark" as "Dark".
  TestSkin pad{"pad ", "Pad", "nes"};
  pad.backgrounds = {TestBackground{"./Dark", 80, 40}, TestBackground{" Light", 100, 50}};
  SkinList skins = load({TestSkin{"another", "Another", "nes"}, pad});
  ASSERT_EQ(skins.size(), 2u);
  ASSERT_EQ(skins[1]->rel_dir, "skins/pad ");
  settings->set("last_controller_type", "nes");
  settings->set("skin_nes", "skins/pad ");
  settings->set("skin_backgrounds", {{"skins/pad ", " Light"}});
  settings->set("skin_bg_colors", {{"skins/pad : Light", {1, 2, 3}}});
  settings->set("skin_window_sizes", {{"skins/pad : Light", {300, 150}}});

  // Checks the full choice: the skin, its " Light" background, the window size, the under colour
  // from skin_bg_colors, and skin_nes rewritten in its stored form "skins/pad".
  auto expect_chosen = [&](RenderThread& r, std::pair<int, int> size) {
    ASSERT_EQ(ctx()._skin, skins[1]);
    ASSERT_TRUE(ctx()._bg);
    EXPECT_EQ(ctx()._bg->name, " Light");
    EXPECT_EQ(sdl_window_size(r), size);
    EXPECT_EQ(r._skin_under_color(), (Rgb{1, 2, 3}));
    EXPECT_EQ(settings->get_text("skin_nes"), "skins/pad");
  };
  RenderThread& r = start(skins);
  expect_chosen(r, {300, 150});
  // A refresh naming the type and one naming none both keep the same choice and size.
  r._apply_catalog_refresh(skins, "nes");
  expect_chosen(r, {300, 150});
  // A size chosen now is stored where the next start looks.
  r._on_window_resized(310, 160);
  r._apply_catalog_refresh(skins, "");
  expect_chosen(r, {310, 160});

  // The thread is shut down and the settings are reopened from the file, so the restarted thread
  // sees only what was written to disk.
  rt->_shutdown();
  rt.reset();
  settings = std::make_unique<Settings>(settings->path());
  expect_chosen(start(skins), {310, 160});
}

TEST_F(SkinSelection, AWindowStaysWithinTheScreen) {
  TestSkin wide{"wide", "Wide", "nes"};
  wide.backgrounds = {TestBackground{"Plain", 4096, 1024}};
  SkinList skins = load({wide});
  // The stored 8000×1000 (aspect 8) and the native 4096×1024 (aspect 4) are both wider than the
  // usable screen the next asserts demand.
  settings->set("skin_window_sizes", {{"skins/wide:Plain", {8000, 1000}}});
  RenderThread& r = start(skins);
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(ctx()._window.get()), &usable), 0) << SDL_GetError();
  ASSERT_LT(usable.w, 4096) << "the test needs a screen narrower than the background";
  // The remembered size, then the background's own, each shrunk to the screen with its
  // aspect kept.
  auto expect_fitted = [&](double aspect) {
    const auto [w, h] = sdl_window_size(r);
    EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(w, h));
    EXPECT_LE(w, usable.w);
    EXPECT_LE(h, usable.h);
    EXPECT_TRUE(w == usable.w || h == usable.h);
    EXPECT_NEAR(static_cast<double>(w) / h, aspect, 0.05);
  };
  expect_fitted(8.0);
  r._reset_window_size();
  expect_fitted(4.0);
}

TEST_F(SkinSelection, ASkinWhoseSurfaceCannotBeMadeIsDroppedWithAToast) {
  SkinList skins = load({TestSkin{"huge", "Huge", "nes"}, TestSkin{"pad", "Pad", "nes"}});
  ASSERT_EQ(skins.size(), 2u);
  // A picture row longer than SDL allows: no surface can be made at the background's size.
  skins[0]->backgrounds[0].width = 600'000'000;
  settings->set("last_controller_type", "nes");
  settings->set("skin_nes", "skins/huge");
  RenderThread& r = start(skins);
  ASSERT_EQ(ctx()._skin, skins[0]);
  // The frame tries to build the surface, fails, and must not throw. The skin is replaced by the
  // next skin of the same type. rfind(prefix, 0) == 0 checks that the toast starts with the
  // prefix, its end time lies in the future, and the failed skin is gone from the catalogue.
  ASSERT_NO_THROW(frame());
  // The next skin of the type takes its place, the toast says why.
  EXPECT_EQ(ctx()._skin, skins[1]);
  EXPECT_EQ(probe(r)._status_msg.rfind("Could not show the skin Huge: ", 0), 0u) << probe(r)._status_msg;
  EXPECT_GT(probe(r)._status_until_ns, clock.now_ns());
  EXPECT_EQ(std::count(ctx()._all_skins.begin(), ctx()._all_skins.end(), skins[0]), 0);
  ASSERT_NO_THROW(frame());
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 40, 40, 40));  // the other skin's picture

  // With no other skin of the type, the window goes back to no skin.
  r._apply_skin(skins[1], &skins[1]->backgrounds[0]);
  skins[1]->backgrounds[0].width = 600'000'000;
  // Caches are cleared so the next frame rebuilds Pad's surface at the impossible width and fails
  // as Huge did.
  r._clear_skin_caches();
  ASSERT_NO_THROW(frame());
  EXPECT_FALSE(ctx()._skin);
  EXPECT_EQ(sdl_window_size(r), std::make_pair(800, 560));
  EXPECT_EQ(probe(r)._status_msg.rfind("Could not show the skin Pad: ", 0), 0u) << probe(r)._status_msg;
  ASSERT_NO_THROW(frame());
}

// Without a skin a resize still updates the context size, but the title gains no size and nothing
// is stored in skin_window_sizes. A zero width is then refused and the size stays 640×300.
TEST_F(SkinSelection, ResizeWithoutASkinKeepsThePlainTitle) {
  RenderThread& r = start();
  r._on_window_resized(640, 300);
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(640, 300));
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0");
  EXPECT_TRUE(settings->get("skin_window_sizes").empty());
  r._on_window_resized(0, 300);  // ignored
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(640, 300));
}

TEST_F(SkinSelection, RefreshWithoutTypeKeepsAValidSkinOnShow) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  std::shared_ptr<Skin> before = ctx()._skin;
  ASSERT_TRUE(before);
  r._on_window_resized(333, 222);
  // Reloading builds new Skin instances for the same folder. The refresh is handed over by request
  // and takes effect when the shared state is applied.
  SkinList reloaded = load_skins({skins_root().string()}, tmp.path().string());
  r.request_catalog_refresh(reloaded, "");
  r._apply_shared_state();
  // The pointer comparison shows the skin already on show is kept rather than the reloaded copy of
  // it.
  EXPECT_EQ(ctx()._skin, before);  // the previous instance stays, with its size
  EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(333, 222));
  EXPECT_EQ(settings->get_text("skin_nes"), "skins/nes");  // the default skin was filled in
}

TEST_F(SkinSelection, RefreshAfterTheSkinFolderWentAway) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}, TestSkin{"gc", "Pad GC", "gamecube"}});
  settings->set("last_controller_type", "nes");
  RenderThread& r = start(skins);
  ASSERT_EQ(ctx()._skin->type, "nes");
  // Deleting the folder of the skin on show makes the next refresh switch to the remaining
  // gamecube skin and its type. Deleting that too leaves no skin and the default window and title.
  fs::remove_all(skins_root() / "nes");
  r._apply_catalog_refresh(load_skins({skins_root().string()}, tmp.path().string()), "");
  ASSERT_TRUE(ctx()._skin);
  EXPECT_EQ(ctx()._skin->type, "gamecube");
  EXPECT_EQ(ctx()._last_ctrl_type, "gamecube");

  fs::remove_all(skins_root() / "gc");
  r.request_catalog_refresh(load_skins({skins_root().string()}, tmp.path().string()), "");
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._skin);
  EXPECT_FALSE(r.skin_on_show());
  EXPECT_EQ(sdl_window_size(r), std::make_pair(800, 560));
  EXPECT_EQ(sdl_title(r), "Tavrel V2.0.0");
}

// For n64 the stale "skins/gone" is replaced by the skin named "QK Vector N64", with its
// "Background" background. The first n64 skin and the one whose name differs only in case are not
// taken. A choice that matches a skin folder except in case is kept. An unset snes gets its only
// skin with "Plain". A type without skins is not written.
TEST_F(SkinSelection, DefaultSkinsReplaceStaleChoices) {
  TestSkin qk{"n64-qk", "QK Vector N64", "n64"};
  qk.backgrounds = {TestBackground{"Other"}, TestBackground{"Background"}};
  SkinList skins = load({
      TestSkin{"n64-a", "Another N64", "n64"},
      qk,
      TestSkin{"n64-lower", "qk vector n64", "n64"},
      TestSkin{"nes", "Pad NES", "nes"},
      TestSkin{"snes", "Pad SNES", "snes"},
  });
  settings->set("skin_n64", "skins/gone");
  settings->set("skin_nes", "SKINS/NES");  // differs in case only: a valid choice
  // Start runs without skins, so the choices below come from the catalogue hand-over, not from
  // start-up.
  RenderThread& r = start();
  r.request_catalog_refresh(skins, "");
  r._apply_shared_state();
  Settings reread(settings->path());
  EXPECT_EQ(reread.get_text("skin_n64"), "skins/n64-qk");
  EXPECT_EQ(reread.get("skin_backgrounds")["skins/n64-qk"], "Background");
  EXPECT_EQ(reread.get_text("skin_nes"), "SKINS/NES");
  EXPECT_EQ(reread.get_text("skin_snes"), "skins/snes");
  EXPECT_EQ(reread.get("skin_backgrounds")["skins/snes"], "Plain");
  EXPECT_EQ(reread.get_text("skin_gamecube"), "");  // no skins of that type: left alone
}

TEST_F(SkinSelection, AutoSelectForATypeWithoutSkinsChangesNothing) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  std::shared_ptr<Skin> before = ctx()._skin;
  // The saved type is cleared first, so any write by the auto-select would show in the check
  // below.
  settings->set("last_controller_type", "");
  r._auto_select_skin("gamecube");
  EXPECT_EQ(ctx()._skin, before);
  EXPECT_EQ(settings->get_text("last_controller_type"), "");
}

// With show_startup_help set, an empty catalogue leaves the first-run wizard open. The first
// non-empty catalogue replaces it with the startup guide. With the flag off, the wizard just
// closes.
TEST_F(SkinSelection, FirstSkinsCloseTheWizardAndOpenTheGuide) {
  RenderThread& r = start();
  settings->set("show_startup_help", true);
  r._open_first_run_skins_modal();
  r.request_catalog_refresh({}, "");
  r._apply_shared_state();
  EXPECT_EQ(r._modal_type(), "first_run_skins");  // no skins yet: it stays
  r.request_catalog_refresh(load({TestSkin{"nes", "Pad NES", "nes"}}), "");
  r._apply_shared_state();
  EXPECT_EQ(r._modal_type(), "startup_help");

  settings->set("show_startup_help", false);
  r._open_first_run_skins_modal();
  r.request_catalog_refresh(ctx()._all_skins, "");
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._modal);
}

}  // namespace
}  // namespace tavrel::test
