// Redraw tracking: the loop runs 60 times a second, but a frame is composed and presented
// only when something it shows has changed. A pass that changed nothing presents nothing;
// every kind of change presents (once, or in every frame while it animates); the window
// keeps showing the last frame in between.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "render_test_support.h"

namespace tavrel::test {
namespace {

CtrlBits nes_bits(bool a_pressed) {
  CtrlBits b(8, '\0');
  if (a_pressed) b[0] = '1';
  return b;
}

void drain_sdl_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
  }
}

class RenderRedraw : public RenderFixture {
 protected:
  // Frames presented by the next `n` passes, one count per pass.
  std::vector<int> presents(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t before = probe(*rt)._frames_presented;
      frame();
      out.push_back(static_cast<int>(probe(*rt)._frames_presented - before));
    }
    return out;
  }

  // Starts on the generated NES skin and lets the start-up frames pass.
  RenderThread& start_settled() {
    if (rt) rt->_shutdown();
    // What an earlier case left behind.
    shared.with_lock([](SharedState& s) {
      s.ctrl_type.clear();
      s.ctrl_packet.reset();
      s.ctrl_timestamp = 0;
      s.menu_pixels.reset();
      s.legacy_ascii_pending.reset();
      s.legacy_ascii_live = false;
      s.progress.reset();
      s.status.reset();
    });
    for (const char* key : {"show_adapter_menu", "show_counters", "skin_bg_colors", "skin_window_sizes"})
      settings->set(key, settings_defaults()[key]);
    RenderThread& r = start(skins);
    drain_sdl_events();
    frame();
    frame();
    return r;
  }

  SkinList skins;
};

struct ChangeCase {
  const char* what;
  std::function<void(RenderThread&)> change;
  std::vector<int> want;  // presents in each of the three passes after the change
};

TEST_F(RenderRedraw, EachKindOfChangePresentsAndNothingElseDoes) {
  skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  const std::vector<int> once{1, 0, 0}, never{0, 0, 0}, always{1, 1, 1};
  const ChangeCase cases[] = {
      {"nothing", [](RenderThread&) {}, never},
      {"a report the skin shows",  // after a first one, which also picks the skin for its type
       [&](RenderThread&) {
         publish_report(shared, "nes", nes_bits(true), 11);
         frame();
         publish_report(shared, "nes", nes_bits(false), 12);
       },
       once},
      {"the same report again",
       [&](RenderThread&) {
         publish_report(shared, "nes", nes_bits(true), 13);
         frame();
         publish_report(shared, "nes", nes_bits(true), 13);
       },
       never},
      {"a steady controller's report repeated",
       [&](RenderThread&) {
         publish_report(shared, "nes", nes_bits(true), 15);
         frame();
         publish_report(shared, "nes", nes_bits(true), 16);
       },
       never},
      {"a report of a type no skin shows",
       [&](RenderThread&) { publish_report(shared, "snes", CtrlBits(16, '1'), 14); }, never},
      // The generated skin shows no counter: the picture drawn again is the same.
      {"the counters reset", [](RenderThread& r) { r.request_reset_counters(); }, never},
      {"a catalogue refresh",
       [&](RenderThread& r) { r.request_catalog_refresh(skins, "nes"); }, once},
      {"a screen frame",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(1024, 0x0F); });
       },
       once},
      {"the same screen frame again",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(1024, 0x0F); });
         frame();
         shared.with_lock([](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(1024, 0x0F); });
       },
       never},
      {"the screen frame goes away",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(1024, 0x0F); });
         frame();
         shared.with_lock([](SharedState& s) { s.menu_pixels.reset(); });
       },
       once},
      {"legacy text",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) {
           s.legacy_ascii_pending = std::string("hello");
           s.legacy_ascii_live = true;
         });
       },
       once},
      {"the terminal switched off by its setting",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) {
           s.legacy_ascii_pending = std::string("hello");
           s.legacy_ascii_live = true;
         });
         frame();
         settings->set("show_adapter_menu", 0);
       },
       once},
      {"a status message",
       [&](RenderThread&) {
         shared.with_lock([&](SharedState& s) {
           s.status = StatusMessage{"Saved", Rgb{80, 200, 120}, clock.now_ns() + 1'000'000'000LL};
         });
       },
       once},
      {"the toast's deadline",
       [&](RenderThread&) {
         shared.with_lock([&](SharedState& s) {
           s.status = StatusMessage{"Saved", Rgb{80, 200, 120}, clock.now_ns() + 1000};
         });
         frame();
         clock.advance_ns(1000);
       },
       once},
      {"the under-colour setting",
       [&](RenderThread&) { settings->set("skin_bg_colors", {{"skins/nes:Plain", {1, 2, 3}}}); },
       once},
      {"the counters setting", [&](RenderThread&) { settings->set("show_counters", false); }, once},
      {"a window resize", [](RenderThread& r) { r._on_window_resized(400, 300); }, once},
      {"an open dialog",
       [](RenderThread& r) { probe(r)._modal = std::make_shared<LegacyModal>("settings"); }, always},
      {"a dialog closed",
       [&](RenderThread& r) {
         probe(r)._modal = std::make_shared<LegacyModal>("settings");
         frame();
         probe(r)._modal.reset();
       },
       once},
      {"an open port list", [&](RenderThread&) { window_ui().port_selector()._handle_port_dd_header_click(); }, always},
      {"a progress overlay",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Reading pak", 1, 4, false}; });
       },
       always},
      {"the progress overlay ends",
       [&](RenderThread&) {
         shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Reading pak", 1, 4, false}; });
         frame();
         shared.with_lock([](SharedState& s) { s.progress.reset(); });
       },
       once},
      // With nothing else on show (no skin, no view chosen by a setting), the end of the
      // overlay is the only change there is.
      {"the progress overlay ends with nothing else on show",
       [&](RenderThread& r) {
         settings->set("show_adapter_menu", 0);
         r._clear_skin_selection();
         frame();
         shared.with_lock([](SharedState& s) { s.progress = ProgressInfo{"Reading pak", 1, 4, false}; });
         frame();
         shared.with_lock([](SharedState& s) { s.progress.reset(); });
       },
       once},
      {"a deferred update offer",  // it opens its dialog, which is then drawn every frame
       [](RenderThread& r) { probe(r)._pending_update_info = Json{{"version", "V9.0.0"}}; }, always},
      {"a window event",
       [](RenderThread&) {
         SDL_Event ev{};
         ev.type = SDL_WINDOWEVENT;
         ev.window.event = SDL_WINDOWEVENT_EXPOSED;
         ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
       },
       once},
      {"a poll of an empty event queue", [](RenderThread&) { drain_sdl_events(); }, never},
      {"a redraw asked for", [](RenderThread& r) { r._request_redraw(); }, once},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    RenderThread& r = start_settled();
    EXPECT_EQ(presents(2), (std::vector<int>{0, 0})) << "a settled window presents nothing";
    c.change(r);
    EXPECT_EQ(presents(3), c.want);
    drain_sdl_events();
  }
}

TEST_F(RenderRedraw, TheWindowKeepsTheLastFrameWhileNothingChanges) {
  skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start_settled();
  r._on_window_resized(128, 96);  // scale 2: the button covers (16..23, 16..23)
  publish_report(shared, "nes", nes_bits(true), 21);
  EXPECT_EQ(presents(1), std::vector<int>{1});
  EXPECT_TRUE(rgb_is(window_pixel(20, 20), 255, 0, 0));
  EXPECT_EQ(presents(5), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(rgb_is(window_pixel(20, 20), 255, 0, 0));

  // Released: the next frame shows it, whatever was skipped before.
  publish_report(shared, "nes", nes_bits(false), 22);
  EXPECT_EQ(presents(1), std::vector<int>{1});
  EXPECT_TRUE(rgb_is(window_pixel(20, 20), 40, 40, 40));
}

// A frame that draws only what changed of the view leaves the window exactly as a whole
// frame would.
TEST_F(RenderRedraw, PartialFramesLeaveTheWindowAsAWholeFrameWould) {
  skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start_settled();
  r._on_window_resized(301, 211);  // an uneven scale: the filter blends at every edge
  publish_report(shared, "nes", nes_bits(false), 299);  // the first report picks the skin anew
  frame();
  auto window = [&] {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < probe(r)._display->h; ++y)
      for (int x = 0; x < probe(r)._display->w; ++x) {
        const Rgba c = window_pixel(x, y);
        px.push_back(static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b));
      }
    return px;
  };
  auto check_against_whole_frame = [&](const char* what, int i) {
    SCOPED_TRACE(std::string(what) + " " + std::to_string(i));
    const std::uint64_t patched = probe(r)._frames_patched;
    EXPECT_EQ(presents(1), std::vector<int>{1});
    EXPECT_EQ(probe(r)._frames_patched, patched + 1) << "only the changed part was drawn";
    const std::vector<std::uint32_t> partial = window();
    r._request_redraw();
    EXPECT_EQ(presents(1), std::vector<int>{1});
    EXPECT_EQ(probe(r)._frames_patched, patched + 1);
    EXPECT_TRUE(window() == partial);
  };
  for (int i = 0; i < 4; ++i) {
    publish_report(shared, "nes", nes_bits(i % 2 == 0), 300 + i);
    check_against_whole_frame("report", i);
  }

  std::mt19937 rng(4);
  Bytes screen(1024, 0);
  shared.with_lock([&](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(screen); });
  frame();  // the mirror takes the window
  for (int i = 0; i < 4; ++i) {
    // A few bytes here and there, as a menu cursor moves.
    for (int k = 0; k < 3; ++k) screen[rng() % screen.size()] = static_cast<std::uint8_t>(rng());
    shared.with_lock([&](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(screen); });
    check_against_whole_frame("screen", i);
  }
}

TEST_F(RenderRedraw, ManyReportsBetweenTwoFramesPresentOnce) {
  skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  start_settled();
  for (int i = 0; i < 50; ++i) publish_report(shared, "nes", nes_bits(i % 2 == 0), 100 + i);
  EXPECT_EQ(presents(2), (std::vector<int>{1, 0}));
}

TEST_F(RenderRedraw, TheTimingTraceNamesTheReportOfEachPresentedFrame) {
  skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  const fs::path trace = tmp.path() / "trace.txt";
  SDL_setenv("TAVREL_TRACE_PRESENT", trace.string().c_str(), 1);
  start_settled();
  SDL_setenv("TAVREL_TRACE_PRESENT", "", 1);
  const std::int64_t before_ns = monotonic_ns();
  publish_report(shared, "nes", nes_bits(true), 77);
  frame();
  frame();  // nothing new: no line
  rt->_shutdown();

  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  std::istringstream last(lines.back());
  long long ts = 0, presented_ns = 0;
  std::string report;
  last >> ts >> presented_ns >> report;
  EXPECT_EQ(ts, 77);
  EXPECT_GE(presented_ns, before_ns);
  EXPECT_EQ(report, "80");  // the NES byte with A (the first bit) pressed
  EXPECT_EQ(lines.size(), probe(*rt)._frames_presented.load());
}

}  // namespace
}  // namespace tavrel::test
