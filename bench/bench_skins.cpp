// Skin costs. Loading: the catalogue of the shipped skins (the build copies them to
// skins/ beside this executable), and one 1280 by 720 skin written at start-up into a
// temporary folder (photographic background, twelve buttons, two sticks, two analog
// bars, four range buttons, a detail and three counters). Drawing: one controller report
// parsed into the skin, and the skin drawn at the background's size onto a fresh opaque
// surface, as the render thread does after every new report; also the draw alone and the
// parse alone. The reports cycle through presses (the counters' labels are redrawn on
// each press), stick circles and trigger ramps. Showing: a skin that keeps no pixels
// (as every skin of the catalogue but the one on show) decodes what its background shows
// and draws its first picture, as when the picker, a controller of another type or a
// reload puts it on show; each of the shipped skins, and the 1280 by 720 one.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "link/protocol.h"
#include "platform/program_dir.h"
#include "render/sdl_util.h"
#include "skins/catalog.h"
#include "skins/skin.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// ---- The 1280 by 720 fixture

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using OwnedSurface = std::unique_ptr<SDL_Surface, SurfaceFree>;

OwnedSurface rgba_surface(int w, int h) {
  OwnedSurface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
  if (!s) throw std::runtime_error(std::string("SDL_CreateRGBSurfaceWithFormat: ") + SDL_GetError());
  return s;
}

void put(SDL_Surface* s, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
  row[x] = SDL_MapRGBA(s->format, r, g, b, a);
}

void save(SDL_Surface* s, const fs::path& p) {
  if (IMG_SavePNG(s, p.string().c_str()) != 0) throw std::runtime_error(std::string("IMG_SavePNG: ") + SDL_GetError());
}

// A shaded picture with grain, so that it compresses like a drawn controller rather
// than a flat fill; the corners are transparent so that the under-colour shows.
void write_background(const fs::path& p, int w, int h) {
  auto s = rgba_surface(w, h);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 28);
      const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      const double d = dx * dx + dy * dy;
      const auto shade = static_cast<std::uint8_t>(std::clamp(160.0 - 90.0 * d + grain, 0.0, 255.0));
      const std::uint8_t alpha = d > 1.2 ? 0 : 255;
      put(s.get(), x, y, shade, static_cast<std::uint8_t>(shade * 0.8), static_cast<std::uint8_t>(shade * 0.6 + 40),
          alpha);
    }
  }
  save(s.get(), p);
}

// A disc with a soft edge.
void write_disc(const fs::path& p, int size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto s = rgba_surface(size, size);
  const double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      const double a = std::clamp((c - d) * 0.5, 0.0, 1.0);
      const double light = 1.0 - 0.4 * d / c;
      put(s.get(), x, y, static_cast<std::uint8_t>(r * light), static_cast<std::uint8_t>(g * light),
          static_cast<std::uint8_t>(b * light), static_cast<std::uint8_t>(255 * a));
    }
  }
  save(s.get(), p);
}

void write_bar(const fs::path& p, int w, int h) {
  auto s = rgba_surface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(s.get(), x, y, static_cast<std::uint8_t>(255 * y / h), 200, 60, 230);
  save(s.get(), p);
}

struct Fixture {
  bench::TempDir dir{"tavrel-bench-skins-"};
  std::string xml_path;

  Fixture() {
    const fs::path d = dir.path() / "wide-gamecube";
    fs::create_directories(d);
    write_background(d / "background.png", 1280, 720);
    const std::vector<std::string> buttons{"a", "b", "x", "y", "start", "z", "l", "r", "up", "down", "left", "right"};
    for (std::size_t i = 0; i < buttons.size(); ++i)
      write_disc(d / (buttons[i] + ".png"), 96, static_cast<std::uint8_t>(60 + 15 * i), 220,
                 static_cast<std::uint8_t>(240 - 15 * i));
    write_disc(d / "stick-main.png", 150, 200, 200, 210);
    write_disc(d / "stick-c.png", 110, 250, 210, 40);
    write_disc(d / "arrow.png", 48, 250, 250, 120);
    write_bar(d / "trig.png", 48, 260);
    write_disc(d / "logo.png", 200, 120, 120, 255);

    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<skin name="Wide GameCube" type="gamecube" author="bench">
  <background name="Photo" image="background.png" color="#202030"/>
  <detail name="logo" image="logo.png" x="540" y="60"/>
  <analog name="trig_l" image="trig.png" x="40" y="200" direction="up"/>
  <analog name="trig_r" image="trig.png" x="1192" y="200" direction="up"/>
)";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const int x = 620 + static_cast<int>(i % 6) * 100;
      const int y = 220 + static_cast<int>(i / 6) * 110;
      xml += "  <button name=\"" + buttons[i] + "\" image=\"" + buttons[i] + ".png\" x=\"" + std::to_string(x) +
             "\" y=\"" + std::to_string(y) + "\"/>\n";
    }
    xml += R"(  <rangebutton name="cstick_y" image="arrow.png" x="900" y="470" from="0.5"/>
  <rangebutton name="cstick_y" image="arrow.png" x="900" y="640" to="-0.5"/>
  <rangebutton name="cstick_x" image="arrow.png" x="820" y="555" to="-0.5"/>
  <rangebutton name="cstick_x" image="arrow.png" x="980" y="555" from="0.5"/>
  <stick xname="lstick_x" yname="lstick_y" image="stick-main.png" x="260" y="300" xrange="60" yrange="60"/>
  <stick xname="cstick_x" yname="cstick_y" image="stick-c.png" x="880" y="530" xrange="45" yrange="45"/>
  <counter name="a" x="120" y="560" font="DejaVu Sans, Arial" size="28" color="#ffffff" prefix="A: "/>
  <counter name="b" x="120" y="600" font="DejaVu Sans, Arial" size="28" color="#ffffff" prefix="B: "/>
  <counter name="cstick_y+" x="120" y="640" font="DejaVu Sans, Arial" size="28" color="#ffffff" prefix="C up: " threshold="60%"/>
</skin>
)";
    xml_path = (d / "skin.xml").string();
    std::ofstream(xml_path, std::ios::binary) << xml;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Sixteen GameCube reports: A and B pressed on alternate reports (so counters count),
// both sticks going round, triggers ramping.
std::vector<CtrlBits> report_cycle() {
  std::vector<CtrlBits> out;
  for (int i = 0; i < 16; ++i) {
    const double angle = i * 2 * M_PI / 16;
    const auto axis = [](double v) { return static_cast<std::uint8_t>(128 + std::lround(100 * v)); };
    const Bytes data{static_cast<std::uint8_t>(i % 2 ? 0x01 : 0x02),
                     static_cast<std::uint8_t>(1u << (i % 8)),
                     axis(std::cos(angle)),
                     axis(std::sin(angle)),
                     axis(-std::sin(angle)),
                     axis(std::cos(angle)),
                     static_cast<std::uint8_t>(i * 16),
                     static_cast<std::uint8_t>(255 - i * 16)};
    out.push_back(protocol::binary_ctrl_to_list(data));
  }
  return out;
}

std::string shipped_skins_dir() { return app_base_dir() + "/skins"; }

// ---- Loading

void BM_LoadShippedCatalogue(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) {
    SkinList skins = load_skins({shipped_skins_dir()}, app_base_dir());
    n = skins.size();
    benchmark::DoNotOptimize(skins);
  }
  if (n == 0) state.SkipWithError("no shipped skins beside the benchmark");
  state.counters["skins"] = static_cast<double>(n);
}
BENCHMARK(BM_LoadShippedCatalogue)->Name("load/shipped_catalogue")->Unit(benchmark::kMillisecond);

void BM_LoadFixtureSkin(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    Skin skin(f.xml_path, f.dir.str());
    if (!skin.success) {
      state.SkipWithError("the 1280x720 fixture skin did not load");
      return;
    }
    benchmark::DoNotOptimize(skin.buttons.data());
  }
}
BENCHMARK(BM_LoadFixtureSkin)->Name("load/skin_1280x720")->Unit(benchmark::kMillisecond);

// ---- Drawing

std::shared_ptr<Skin> fixture_skin() {
  const Fixture& f = fixture();
  auto skin = std::make_shared<Skin>(f.xml_path, f.dir.str());
  return skin->success ? skin : nullptr;
}

std::shared_ptr<Skin> shipped_gamecube_skin() {
  for (auto& s : load_skins({shipped_skins_dir()}, app_base_dir()))
    if (s->type == "gamecube") return s;
  return nullptr;
}

enum class Work { parse_only, draw_only, report_then_draw };

void BM_Skin(benchmark::State& state, std::shared_ptr<Skin> (*make)(), Work work) {
  const auto skin = make();
  if (!skin || skin->backgrounds.empty()) {
    state.SkipWithError("skin not available");
    return;
  }
  const Background& bg = skin->backgrounds.front();
  const auto reports = report_cycle();
  SurfacePtr reused = make_opaque_surface(bg.width, bg.height);
  skin->parsePacket(reports[0]);
  std::size_t i = 0;
  for (auto _ : state) {
    const CtrlBits& report = reports[++i % reports.size()];
    switch (work) {
      case Work::parse_only:
        skin->parsePacket(report);
        break;
      case Work::draw_only:
        skin->render(reused.get(), bg);
        break;
      case Work::report_then_draw: {
        skin->parsePacket(report);
        SurfacePtr surface = make_opaque_surface(bg.width, bg.height);
        skin->render(surface.get(), bg);
        benchmark::DoNotOptimize(surface.get());
        break;
      }
    }
  }
  state.counters["width"] = bg.width;
  state.counters["height"] = bg.height;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_Skin, skin_1280x720_report_then_draw, fixture_skin, Work::report_then_draw)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Skin, skin_1280x720_draw_only, fixture_skin, Work::draw_only)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Skin, skin_1280x720_parse_only, fixture_skin, Work::parse_only)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Skin, shipped_gamecube_report_then_draw, shipped_gamecube_skin, Work::report_then_draw)
    ->Unit(benchmark::kMicrosecond);

// ---- Showing

std::shared_ptr<Skin> shipped_skin(const char* type) {
  for (auto& s : load_skins({shipped_skins_dir()}, app_base_dir()))
    if (s->type == type) return s;
  return nullptr;
}

void BM_Show(benchmark::State& state, const std::shared_ptr<Skin>& skin) {
  if (!skin || skin->backgrounds.empty()) {
    state.SkipWithError("skin not available");
    return;
  }
  const Background& bg = skin->backgrounds.front();
  for (auto _ : state) {
    skin->release_images();
    SurfacePtr surface = make_opaque_surface(bg.width, bg.height);
    skin->render(surface.get(), bg);
    benchmark::DoNotOptimize(surface.get());
  }
  state.counters["width"] = bg.width;
  state.counters["height"] = bg.height;
}

const bool show_benchmarks_registered = [] {
  for (const char* type : {"nes", "snes", "n64", "gamecube", "classiccontroller"}) {
    benchmark::RegisterBenchmark((std::string("show/shipped_") + type).c_str(),
                                 [type](benchmark::State& st) { BM_Show(st, shipped_skin(type)); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("show/skin_1280x720", [](benchmark::State& st) { BM_Show(st, fixture_skin()); })
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace tavrel

BENCHMARK_MAIN();
