// Loading the settings file at start-up. The window does not open before it is loaded, and
// the file may be edited by hand: a file as large as the store reads (1 MiB) must load in
// well under a second whatever its text. load/ordinary is a file the program writes itself
// with a few skin folders; load/blank_segments is one whose paths hold a great many blank
// segments ("a/ / / ... /", "./ ./ ... x"), which the path canonicalisation trims at both
// ends.

#include <benchmark/benchmark.h>

#include <string>

#include "app/settings.h"
#include "bench_util.h"
#include "test_files.h"

namespace tavrel {
namespace {

using bench::TempDir;

std::string repeated(std::string head, const char* part, int times, const char* tail) {
  for (int i = 0; i < times; ++i) head += part;
  return head + tail;
}

void load(benchmark::State& state, const SettingsValue& content) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  const std::string text = content.dump();
  test::write_file(path, text);
  for (auto _ : state) {
    Settings s(path.string());
    benchmark::DoNotOptimize(s["skins_dirs"]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LoadOrdinary(benchmark::State& state) {
  load(state, SettingsValue{{"skins_dirs", {"skins", "/home/user/skins", "C:\\Skins\\More"}},
                            {"skin_n64", "skins/n64"},
                            {"skin_backgrounds", {{"skins/n64", "bg.png"}}}});
}
BENCHMARK(BM_LoadOrdinary)->Name("load/ordinary")->Unit(benchmark::kMicrosecond);

void BM_LoadBlankSegments(benchmark::State& state) {
  load(state, SettingsValue{{"skins_dirs", {repeated("a", "/ ", 300000, "/"), repeated("", "./ ", 140000, "x")}},
                            {"skin_n64", repeated("n64", "/ ", 5000, "")}});
}
BENCHMARK(BM_LoadBlankSegments)->Name("load/blank_segments")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrel

BENCHMARK_MAIN();
