// Frame time of the render thread's composition in an 800 by 560 window (SDL's dummy
// video driver, so the present is a memory copy): a shipped skin at rest, a shipped skin
// with a new controller report in every frame, the adapter screen mirror with a new
// frame in every frame, and a full text terminal. One iteration is one frame without
// the wait for the frame clock.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/program_dir.h"
#include "render/render_thread.h"
#include "skins/catalog.h"
#include "ui/window_ui.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

struct Harness {
  fs::path dir;
  std::unique_ptr<Settings> settings;
  SharedState shared;
  Queue<UiEvent> q;
  std::unique_ptr<RenderThread> rt;

  explicit Harness(const std::string& ctrl_type) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::random_device rd;
    dir = fs::temp_directory_path() / ("tavrel-bench-render-" + std::to_string(rd()));
    fs::create_directories(dir);
    settings = std::make_unique<Settings>((dir / "settings.json").string());
    settings->set("show_startup_help", false);
    settings->set("last_controller_type", ctrl_type);
    SkinList skins = load_skins({resource_path("skins")}, app_base_dir());
    rt = std::make_unique<RenderThread>(shared, *settings, q, skins, false, "V2.0.0");
    rt->set_ui(std::make_unique<WindowUi>(rt->ui_view()));
    rt->_startup();
    rt->_on_window_resized(800, 560);
  }
  ~Harness() {
    rt->_shutdown();
    rt.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void frame() {
    rt->_apply_shared_state();
    rt->_draw_frame();
  }
};

void BM_FrameSkinAtRest(benchmark::State& state) {
  Harness h("gamecube");
  if (!h.rt->skin_on_show()) {
    state.SkipWithError("no shipped gamecube skin beside the benchmark");
    return;
  }
  h.frame();
  for (auto _ : state) h.frame();
}
BENCHMARK(BM_FrameSkinAtRest)->Unit(benchmark::kMicrosecond);

void BM_FrameSkinNewReportEachFrame(benchmark::State& state) {
  Harness h("gamecube");
  if (!h.rt->skin_on_show()) {
    state.SkipWithError("no shipped gamecube skin beside the benchmark");
    return;
  }
  std::int64_t ts = 1;
  for (auto _ : state) {
    CtrlBits bits(64, '\0');
    bits[static_cast<std::size_t>(ts % 16)] = '1';  // a different button each frame
    for (int i = 8; i < 48; ++i) bits[static_cast<std::size_t>(i)] = (i % 8 == 0) ? '1' : '\0';  // centred sticks
    h.shared.with_lock([&](SharedState& s) {
      s.ctrl_type = "gamecube";
      s.ctrl_packet = std::make_shared<const CtrlBits>(std::move(bits));
      s.ctrl_timestamp = ts;
    });
    ++ts;
    h.frame();
  }
}
BENCHMARK(BM_FrameSkinNewReportEachFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameMirrorNewScreenEachFrame(benchmark::State& state) {
  Harness h("gamecube");
  auto a = std::make_shared<const Bytes>(1024, 0x55);
  auto b = std::make_shared<const Bytes>(1024, 0xAA);
  bool flip = false;
  for (auto _ : state) {
    h.shared.with_lock([&](SharedState& s) { s.menu_pixels = flip ? a : b; });
    flip = !flip;
    h.frame();
  }
}
BENCHMARK(BM_FrameMirrorNewScreenEachFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameTerminalFull(benchmark::State& state) {
  Harness h("gamecube");
  std::string text;
  for (int row = 0; row < 24; ++row) {
    text += "\x1b[3" + std::to_string(row % 8) + "m";
    for (int col = 0; col < 79; ++col) text += static_cast<char>('!' + (row * 79 + col) % 90);
    if (row < 23) text += "\r\n";
  }
  h.shared.with_lock([&](SharedState& s) {
    s.legacy_ascii_pending = text;
    s.legacy_ascii_live = true;
  });
  h.frame();
  for (auto _ : state) h.frame();
}
BENCHMARK(BM_FrameTerminalFull)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrel

BENCHMARK_MAIN();
