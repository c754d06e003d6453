// The skin catalogue at the scale of a user's collection: the shipped skins, and the
// shipped skins with a hundred more the size of real ones beside them. The hundred are
// drawn by the skin generator (tools/skingen/make_skins.py --bench: three backgrounds of
// about 1000 by 700 pixels and three dozen element images each) into the build folder,
// once; later runs reuse them.
//
// It reports, for each of the two skin sets:
// - the time to load the catalogue (load_skins, as start-up does it): each load in a
//   process of its own, which has loaded nothing before, median of several;
// - for the generated skins, what showing one costs: from a skin that keeps no pixels
//   (every skin of the catalogue but the one on show) to its first picture at its
//   background's size, as when the picker, a controller of another type or a reload puts
//   it on show; median and slowest of the hundred;
// - the real program started on that set, showing the shipped GameCube skin: the time
//   from its start to the skin on screen (the window title names the skin), and its
//   resident memory once it has settled after start-up. No adapter is connected and the
//   update checks are switched off, so that only the skins differ between the two runs.
//
//   bash scripts/with-display build/release/bin/bench_catalogue [options]
//     --bin DIR      folder of the tavrel executable and its resources
//                    (default: the folder of this executable)
//     --count N      generated skins (default 100)
//     --runs N       program runs per skin set, median reported (default 3)
//
// Not a Google Benchmark: the program figures are one process each, wall-clock and
// process-wide.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <SDL.h>

#include "platform/clock.h"
#include "x11_window_title.h"
#include "skins/catalog.h"
#include "skins/font_lock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tavrel::monotonic_ns;

double ms_since(std::int64_t t0) { return static_cast<double>(monotonic_ns() - t0) / 1e6; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- The generated skins

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the generator into `dir` unless a complete earlier run for the same count and the
// same generator is there: its stamp is the count on a line, then the generator's text.
bool ensure_generated(const fs::path& dir, int count) {
  const fs::path generator = fs::path(TAVREL_SOURCE_DIR) / "tools" / "skingen" / "make_skins.py";
  const std::string stamp = std::to_string(count) + "\n" + file_text(generator);
  const fs::path stamp_file = dir / "generated.stamp";
  if (file_text(stamp_file) == stamp) return true;
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("drawing %d skins with %s into %s (once; later runs reuse them)...\n", count, generator.c_str(),
              dir.c_str());
  std::fflush(stdout);
  const std::int64_t t0 = monotonic_ns();
  const std::string cmd = "/usr/bin/python3 '" + generator.string() + "' --bench '" + dir.string() + "' " +
                          std::to_string(count);
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "the skin generator failed (it needs Python 3 with Pillow: python3-pil)\n");
    return false;
  }
  std::printf("  drawn in %.0f s\n", ms_since(t0) / 1000);
  std::ofstream(stamp_file, std::ios::binary) << stamp;
  return true;
}

// ---- Loading in this process

struct LoadFigure {
  std::size_t skins = 0;
  double median_ms = 0, min_ms = 0;
};

// The child: one load, then its figures on standard output ("<skins> <ms>").
int load_once(const std::string& base_dir, const std::vector<std::string>& dirs) {
  if (!tavrel::ensure_ttf_init()) return 1;
  const std::int64_t t0 = monotonic_ns();
  const tavrel::SkinList skins = tavrel::load_skins(dirs, base_dir);
  std::printf("%zu %.3f\n", skins.size(), ms_since(t0));
  return 0;
}

// The child: loads the skins, then shows each once ("<skins> <median ms> <max ms>").
int show_each(const std::string& base_dir, const std::vector<std::string>& dirs) {
  if (!tavrel::ensure_ttf_init()) return 1;
  const tavrel::SkinList skins = tavrel::load_skins(dirs, base_dir);
  std::vector<double> ms;
  for (const auto& skin : skins) {
    const tavrel::Background& bg = skin->backgrounds.front();
    const std::int64_t t0 = monotonic_ns();
    tavrel::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, SDL_PIXELFORMAT_RGB888));
    if (!surface) return 1;
    skin->render(surface.get(), bg);
    ms.push_back(ms_since(t0));
    skin->release_images();
  }
  if (ms.empty()) return 1;
  std::printf("%zu %.3f %.3f\n", ms.size(), median(ms), *std::max_element(ms.begin(), ms.end()));
  return 0;
}

struct ShowFigure {
  std::size_t skins = 0;
  double median_ms = -1, max_ms = -1;
};

ShowFigure time_shows(const std::vector<std::string>& dirs, const std::string& base_dir) {
  ShowFigure fig;
  std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --show-each '" + base_dir + "'";
  for (const auto& d : dirs) cmd += " '" + d + "'";
  if (FILE* child = ::popen(cmd.c_str(), "r")) {
    if (std::fscanf(child, "%zu %lf %lf", &fig.skins, &fig.median_ms, &fig.max_ms) != 3) fig = ShowFigure{};
    ::pclose(child);
  }
  return fig;
}

// A process that has loaded nothing before, as the program is at start-up: the memory a
// load takes is fresh to it, which costs what it costs the program.
LoadFigure time_loads(const std::vector<std::string>& dirs, const std::string& base_dir, int runs) {
  LoadFigure fig;
  std::vector<double> ms;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (int i = 0; i < runs; ++i) {
    std::string cmd = "'" + self + "' --load-once '" + base_dir + "'";
    for (const auto& d : dirs) cmd += " '" + d + "'";
    FILE* child = ::popen(cmd.c_str(), "r");
    if (child == nullptr) continue;
    std::size_t skins = 0;
    double took = 0;
    const bool read = std::fscanf(child, "%zu %lf", &skins, &took) == 2;
    if (::pclose(child) == 0 && read) {
      ms.push_back(took);
      fig.skins = skins;
    }
  }
  if (ms.empty()) return fig;
  fig.median_ms = median(ms);
  fig.min_ms = *std::min_element(ms.begin(), ms.end());
  return fig;
}

// ---- The real program

// The title of a top-level window whose title starts with `prefix`, if one is mapped.
class Titles {
 public:
  Titles() : dpy_(XOpenDisplay(nullptr)) {
    // A window that is gone before it is read is no error of ours.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Titles() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  std::optional<std::string> find(const std::string& prefix) {
    if (!dpy_) return std::nullopt;
    return search(DefaultRootWindow(dpy_), prefix, 0);
  }

 private:
  std::optional<std::string> search(Window w, const std::string& prefix, int depth) {
    const std::string name = name_of(w);
    if (!name.empty() && name.rfind(prefix, 0) == 0) return name;
    if (depth > 3) return std::nullopt;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) return std::nullopt;
    std::optional<std::string> found;
    for (unsigned i = 0; i < n && !found; ++i) found = search(kids[i], prefix, depth + 1);
    if (kids) XFree(kids);
    return found;
  }

  std::string name_of(Window w) { return x11_window_title(dpy_, w); }

  Display* dpy_;
};

long rss_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct ProgramFigure {
  double to_skin_ms = -1;  // start to the skin on screen; -1 when it never showed
  long rss_kb = -1;
};

// One run of a copy of the program folder with `skins_dirs` in its settings.
ProgramFigure run_program(const fs::path& bin, const std::vector<std::string>& skins_dirs) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("tavrel-bench-catalogue-" + std::to_string(rd()));
  fs::create_directories(dir);
  for (const char* item : {"tavrel", "libtavrel_gtk.so", "libtavrel_https.so", "font.ttf", "images", "skins"}) {
    std::error_code ec;
    fs::copy(bin / item, dir / item, fs::copy_options::recursive, ec);
  }
  const nlohmann::json settings = {{"show_startup_help", false},
                                   {"disable_update_check", true},
                                   {"disable_fw_update_check", true},
                                   {"last_controller_type", "gamecube"},
                                   {"skin_gamecube", "skins/tavrel-gamecube"},
                                   {"skins_dirs", skins_dirs}};
  std::ofstream(dir / "settings.json") << settings.dump(2);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("GSETTINGS_BACKEND=memory");
  env.emplace_back("NO_AT_BRIDGE=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = (dir / "tavrel").string();
  std::vector<char*> argv{exe.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (dir / "tavrel.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  Titles titles;
  pid_t pid = -1;
  const std::int64_t t0 = monotonic_ns();
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);

  ProgramFigure fig;
  if (rc == 0) {
    // The title names the skin once one is on show ("Tavrel V… — name · background …").
    const std::string with_skin = "Tavrel ";
    while (ms_since(t0) < 60'000) {
      const auto title = titles.find(with_skin);
      if (title && title->find("\u2014") != std::string::npos) {
        fig.to_skin_ms = ms_since(t0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Settled: no change of more than 64 kB over a whole second (at most 15 s).
    if (fig.to_skin_ms >= 0) {
      long last = rss_kb(pid);
      const std::int64_t until = monotonic_ns() + 15'000'000'000LL;
      while (monotonic_ns() < until) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long now = rss_kb(pid);
        if (std::labs(now - last) <= 64) break;
        last = now;
      }
      fig.rss_kb = rss_kb(pid);
    }
    ::kill(pid, SIGTERM);
    int st = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &st, WNOHANG) != pid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (::kill(pid, 0) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return fig;
}

struct SetFigures {
  LoadFigure load;
  double to_skin_ms = -1;
  long rss_kb = -1;
};

SetFigures measure_set(const fs::path& bin, const std::vector<std::string>& dirs, int load_runs, int program_runs) {
  SetFigures f;
  f.load = time_loads(dirs, bin.string(), load_runs);
  std::vector<double> to_skin, rss;
  for (int i = 0; i < program_runs; ++i) {
    const ProgramFigure p = run_program(bin, dirs);
    if (p.to_skin_ms < 0) continue;
    to_skin.push_back(p.to_skin_ms);
    rss.push_back(static_cast<double>(p.rss_kb));
  }
  if (!to_skin.empty()) {
    f.to_skin_ms = median(to_skin);
    f.rss_kb = static_cast<long>(median(rss));
  }
  return f;
}

void print_set(const char* what, const SetFigures& f) {
  std::printf("  %-28s %4zu skins  load %8.1f ms (min %.1f)", what, f.load.skins, f.load.median_ms, f.load.min_ms);
  if (f.rss_kb < 0) {
    std::printf("  program: no skin on screen\n");
  } else {
    std::printf("  program: skin on screen %7.1f ms, resident %7.1f MB\n", f.to_skin_ms,
                static_cast<double>(f.rss_kb) / 1024.0);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--load-once") return load_once(argv[2], {argv + 3, argv + argc});
  if (argc >= 3 && std::string(argv[1]) == "--show-each") return show_each(argv[2], {argv + 3, argv + argc});
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  int count = 100, runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value (see the head of bench/bench_catalogue.cpp)\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--bin") bin = fs::absolute(v);
    else if (a == "--count") count = std::stoi(v);
    else if (a == "--runs") runs = std::max(1, std::stoi(v));
    else {
      std::fprintf(stderr, "unknown option %s (see the head of bench/bench_catalogue.cpp)\n", a.c_str());
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: run it as  bash scripts/with-display %s\n", argv[0]);
    return 2;
  }
  if (!fs::exists(bin / "tavrel") || !fs::exists(bin / "skins")) {
    std::fprintf(stderr, "no tavrel with its skins in %s (use --bin)\n", bin.c_str());
    return 2;
  }
  const fs::path generated = bin.parent_path() / ("bench-skins-" + std::to_string(count));
  if (!ensure_generated(generated, count)) return 1;

  std::printf("skin catalogue, tavrel from %s\n", bin.c_str());
  const SetFigures shipped = measure_set(bin, {"skins"}, 9, runs);
  print_set("shipped skins", shipped);
  const std::string with_what = "shipped + " + std::to_string(count) + " generated";
  const SetFigures many = measure_set(bin, {"skins", generated.string()}, runs, runs);
  print_set(with_what.c_str(), many);
  const ShowFigure shown = time_shows({generated.string()}, bin.string());
  if (shown.skins > 0) {
    std::printf("  showing a generated skin (decode and first picture): median %.1f ms, slowest %.1f ms (%zu skins)\n",
                shown.median_ms, shown.max_ms, shown.skins);
  }
  if (shipped.rss_kb >= 0 && many.rss_kb >= 0)
    std::printf("  resident memory the %d skins add: %.1f MB\n", count,
                static_cast<double>(many.rss_kb - shipped.rss_kb) / 1024.0);
  return 0;
}
