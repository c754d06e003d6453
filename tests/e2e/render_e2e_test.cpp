// The real program in a real window: a simulated adapter on a pseudo-terminal streams
// controller data of every controller type and then screen frames; screenshots of the
// window show the pressed buttons on the shipped skins, the adapter's screen mirrored
// pixel for pixel, and the skin fitted to the window after a resize.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "simadapter/screen_encode.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"
#include "wait_until.h"

namespace tavrel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// What the test needs of a shipped skin file: its name, first background, and the
// rectangles of two of its buttons.
struct ShippedSkin {
  std::string folder;  // below "skins"
  std::string name;
  std::string type;
  std::string bg_name;
  Rgb8 bg_color;
  int bg_w = 0, bg_h = 0;
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  } a, b;
};

std::string attr(const std::string& element, const std::string& name) {
  std::smatch m;
  std::regex re("\\s" + name + "=\"([^\"]*)\"");
  return std::regex_search(element, m, re) ? m[1].str() : std::string();
}

std::optional<ShippedSkin> read_shipped_skin(const fs::path& skins, const std::string& type) {
  for (const auto& entry : fs::directory_iterator(skins)) {
    const fs::path xml = entry.path() / "skin.xml";
    if (!fs::exists(xml)) continue;
    const std::string text = read_file(xml);
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("<skin\\s[^>]*>")) || attr(m[0].str(), "type") != type) continue;
    ShippedSkin s;
    s.folder = entry.path().filename().string();
    s.name = attr(m[0].str(), "name");
    s.type = type;
    if (!std::regex_search(text, m, std::regex("<background\\s[^>]*>"))) return std::nullopt;
    s.bg_name = attr(m[0].str(), "name");
    const std::string color = attr(m[0].str(), "color");
    s.bg_color = Rgb8{std::stoi(color.substr(1, 2), nullptr, 16), std::stoi(color.substr(3, 2), nullptr, 16),
                      std::stoi(color.substr(5, 2), nullptr, 16)};
    auto size = png_size(entry.path() / attr(m[0].str(), "image"));
    if (!size) return std::nullopt;
    std::tie(s.bg_w, s.bg_h) = *size;
    for (const char* button : {"a", "b"}) {
      if (!std::regex_search(text, m, std::regex(std::string("<button\\s+name=\"") + button + "\"[^>]*>")))
        return std::nullopt;
      auto bsize = png_size(entry.path() / attr(m[0].str(), "image"));
      if (!bsize) return std::nullopt;
      ShippedSkin::Rect r{std::stoi(attr(m[0].str(), "x")), std::stoi(attr(m[0].str(), "y")), bsize->first,
                          bsize->second};
      (button[0] == 'a' ? s.a : s.b) = r;
    }
    return s;
  }
  return std::nullopt;
}

// Report data of each controller type, released and with "a" held.
struct TypeCase {
  std::string type;
  std::string tag;
  Bytes released;
  Bytes a_held;
};

const std::vector<TypeCase>& type_cases() {
  static const std::vector<TypeCase> cases{
      {"nes", "cNES:", {0x00}, {0x80}},
      {"snes", "cSNES:", {0x00, 0x00}, {0x00, 0x80}},
      {"n64", "cN64:", {0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x00}},
      {"gamecube", "cGC:", {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"classiccontroller", "cWCC:", {0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x10}},
  };
  return cases;
}

// Where the program's own interface may lie over the picture, whatever the test does:
// the menu bar across the top (shown for a while after the start, and while the pointer
// is near the top), and together with it the skin information box in the bottom-left
// corner. Comparisons of pictures leave these areas out; what a test compares lies
// elsewhere (the buttons of the shipped skins are right of the box and below the bar).
constexpr int kBarBand = 40;
constexpr int kInfoBoxW = 320, kInfoBoxH = 100;

// (x, y) of a window h pixels tall.
bool under_overlay(int x, int y, int h) { return y < kBarBand || (x < kInfoBoxW && y >= h - kInfoBoxH); }

bool meets_overlay(const ShippedSkin::Rect& r, int h) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (under_overlay(x, y, h)) return true;
  return false;
}

// Pixels that differ between two pictures of one size, outside the overlay areas.
int changed_picture_pixels(const Screenshot& x, const Screenshot& y) {
  int n = 0;
  for (int yy = 0; yy < std::min(x.h, y.h); ++yy)
    for (int xx = 0; xx < std::min(x.w, y.w); ++xx)
      n += (under_overlay(xx, yy, x.h) || x.at(xx, yy) == y.at(xx, yy)) ? 0 : 1;
  return n;
}

// Pixels that differ inside r, leaving out those inside `except` (button squares overlap
// where their images are transparent).
int changed_pixels(const Screenshot& x, const Screenshot& y, const ShippedSkin::Rect& r,
                   const ShippedSkin::Rect& except = {}) {
  int n = 0;
  for (int yy = r.y; yy < r.y + r.h && yy < x.h && yy < y.h; ++yy) {
    for (int xx = r.x; xx < r.x + r.w && xx < x.w && xx < y.w; ++xx) {
      bool excepted = xx >= except.x && xx < except.x + except.w && yy >= except.y && yy < except.y + except.h;
      n += (excepted || x.at(xx, yy) == y.at(xx, yy)) ? 0 : 1;
    }
  }
  return n;
}

// The bounding box of the pixels that differ, for failure messages.
std::string change_box(const Screenshot& x, const Screenshot& y) {
  int x0 = x.w, y0 = x.h, x1 = -1, y1 = -1;
  for (int yy = 0; yy < std::min(x.h, y.h); ++yy)
    for (int xx = 0; xx < std::min(x.w, y.w); ++xx)
      if (!(x.at(xx, yy) == y.at(xx, yy))) {
        x0 = std::min(x0, xx);
        y0 = std::min(y0, yy);
        x1 = std::max(x1, xx);
        y1 = std::max(y1, yy);
      }
  std::ostringstream out;
  out << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
  return out.str();
}

// The adapter's screen as the program must mirror it: pixel (x, y) of the 128 by 64 frame.
Rgb8 screen_pixel(const Bytes& frame, int x, int y) {
  bool lit = (frame[static_cast<std::size_t>((y / 8) * 128 + x)] >> (y % 8)) & 1;
  if (!lit) return Rgb8{0, 0, 0};
  return y < 16 ? Rgb8{255, 220, 0} : Rgb8{50, 200, 255};
}

class RenderE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = TAVREL_BIN_DIR;
    if (!fs::exists(bin / "tavrel")) GTEST_SKIP() << "the program is not built: " << (bin / "tavrel");
    if (!fs::exists("/usr/bin/Xvfb") || run_capture("command -v xwd xwininfo").empty())
      GTEST_SKIP() << "Xvfb, xwd and xwininfo are needed";
    std::random_device rd;
    dir = fs::temp_directory_path() / ("tavrel-e2e-render-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    for (const char* item : {"tavrel", "libtavrel_gtk.so", "libtavrel_https.so", "font.ttf", "font_mono.ttf", "font_license.txt", "images", "skins"})
      fs::copy(bin / item, dir / item, fs::copy_options::recursive);
    ASSERT_TRUE(x.start(dir / "xvfb.log")) << read_file(dir / "xvfb.log");

    sim = std::make_unique<sim::SimAdapter>();
    device = std::make_unique<sim::SimDevice>(*sim);
    link_name = "tavrel-e2e-render-" + std::to_string(rd() % 1000000000u);
    if (!sim->publish_by_id(link_name)) GTEST_SKIP() << "cannot publish a link in /dev/serial/by-id (needs root)";
    port = "/dev/serial/by-id/" + link_name;
  }

  void TearDown() override {
    if (program.running()) {
      program.terminate();
      program.wait(10.0);
    }
    device.reset();
    sim.reset();
    std::error_code ec;
    if (!link_name.empty()) fs::remove("/dev/serial/by-id/" + link_name, ec);
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir, ec);
  }

  void start_program() {
    nlohmann::json s = {{"port", port},
                        {"show_startup_help", false},
                        {"disable_update_check", true},
                        {"disable_fw_update_check", true}};
    std::ofstream(dir / "settings.json") << s.dump(2);
    ASSERT_TRUE(program.start({(dir / "tavrel").string(), "-d"},
                              // The plain C locale too must show titles beyond ASCII.
                              {"DISPLAY=" + x.display(), "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "LC_ALL=C"}, dir,
                              dir / "tavrel.log"));
  }

  // Polls until pred holds (at most timeout_s); returns whether it did.
  bool eventually(const std::function<bool()>& pred, double timeout_s = 20.0) {
    return test::poll_until(pred, timeout_s, std::chrono::milliseconds(100));
  }

  std::optional<WindowInfo> window() { return find_window(x.display(), "Tavrel V2.0.0"); }

  std::optional<Screenshot> shot() {
    auto w = window();
    if (!w) return std::nullopt;
    return screenshot(x.display(), w->id, dir / "shot.xwd");
  }

  // A screenshot taken once two in a row agree: the frame on show has settled.
  std::optional<Screenshot> settled_shot() {
    std::optional<Screenshot> last;
    std::optional<Screenshot> out;
    eventually([&] {
      auto s = shot();
      if (s && last && s->w == last->w && s->h == last->h && s->px == last->px) {
        out = s;
        return true;
      }
      last = s;
      return false;
    });
    return out;
  }

  fs::path dir;
  PrivateX x;
  std::unique_ptr<sim::SimAdapter> sim;
  std::unique_ptr<sim::SimDevice> device;
  std::string link_name, port;
  ChildProcess program;
};

TEST_F(RenderE2E, ShippedSkinsShowPressesMirrorTheScreenAndFitTheWindow) {
  start_program();
  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << read_file(dir / "tavrel.log");
  // Like the real adapter, the simulated one streams legacy frames until the program
  // switches it to V2 packets.
  const TypeCase& first = type_cases().front();
  device->start_stream(60, sim::tagged_payload(first.tag, first.released), first.released);
  ASSERT_TRUE(device->wait_for("SetStreamModeV2", 1, 30.0)) << read_file(dir / "tavrel.log");

  Screenshot last_held;
  ShippedSkin last_skin;
  for (const TypeCase& tc : type_cases()) {
    SCOPED_TRACE(tc.type);
    auto skin = read_shipped_skin(dir / "skins", tc.type);
    ASSERT_TRUE(skin) << "no shipped skin for " << tc.type;
    ASSERT_FALSE(meets_overlay(skin->a, skin->bg_h) || meets_overlay(skin->b, skin->bg_h))
        << "a button of the shipped skin lies where the menu bar or the information box may show";
    const std::string size_text = "(" + std::to_string(skin->bg_w) + "\u00d7" + std::to_string(skin->bg_h) + ")";
    const std::string title = "Tavrel V2.0.0 \u2014 " + skin->name + " \u00b7 " + skin->bg_name;

    device->start_stream(60, sim::tagged_payload(tc.tag, tc.released));
    ASSERT_TRUE(eventually([&] {
      auto w = window();
      return w && w->title.rfind(title, 0) == 0 && w->title.find(size_text) != std::string::npos &&
             w->w == skin->bg_w && w->h == skin->bg_h;
    })) << (window() ? window()->title : std::string("no window"));
    auto released = settled_shot();
    ASSERT_TRUE(released);
    ASSERT_EQ(released->w, skin->bg_w);

    device->start_stream(60, sim::tagged_payload(tc.tag, tc.a_held));
    const int a_area = skin->a.w * skin->a.h;
    std::optional<Screenshot> held;
    ASSERT_TRUE(eventually([&] {
      held = shot();
      return held && held->w == released->w && changed_pixels(*released, *held, skin->a) > a_area / 4;
    })) << "the held button never showed";
    held = settled_shot();
    ASSERT_TRUE(held);
    EXPECT_GT(changed_pixels(*released, *held, skin->a), a_area / 4);
    EXPECT_EQ(changed_pixels(*released, *held, skin->b, skin->a), 0) << "a button that is not held changed; changes at " << change_box(*released, *held);
    last_held = *held;
    last_skin = *skin;
  }

  // Screen frames take the window: mirrored pixel for pixel, nearest-neighbour scaled.
  // The whole mirror is compared: the menu bar hides a few seconds after the start while
  // the port is open and the pointer is away from the window, so the wait outlasts it.
  const Bytes frame1 = sim::menu_frame(0);
  Bytes frame2 = sim::menu_frame(1);
  sim::fill_rect(frame2, 100, 40, 20, 20, true);
  const int win_w = last_skin.bg_w, win_h = last_skin.bg_h;
  const double scale = std::min((win_w - 8) / 128.0, (win_h - 8) / 64.0);
  const int mw = static_cast<int>(128 * scale), mh = static_cast<int>(64 * scale);
  const int mx = (win_w - mw) / 2, my = (win_h - mh) / 2;
  auto mirrors = [&](const Screenshot& s, const Bytes& frame) {
    for (int y = 0; y < mh; ++y)
      for (int xx = 0; xx < mw; ++xx)
        if (!(s.at(mx + xx, my + y) == screen_pixel(frame, xx * 128 / mw, y * 64 / mh))) return false;
    return true;
  };
  device->stop_stream();
  device->start_stream(30, *sim::screen_payload(sim::ScreenForm::Pixels, {}, frame1));
  std::optional<Screenshot> mirror;
  EXPECT_TRUE(eventually([&] { return (mirror = shot()) && mirrors(*mirror, frame1); }))
      << "the first screen frame was not mirrored exactly";
  ASSERT_TRUE(mirror);
  EXPECT_EQ(mirror->at(win_w / 2, my - 2), (Rgb8{60, 60, 60}));  // the grey frame around it
  EXPECT_EQ(mirror->at(mx - 2, win_h / 2), (Rgb8{60, 60, 60}));
  if (my >= 5) {
    EXPECT_EQ(mirror->at(win_w / 2, my - 5), (Rgb8{0, 0, 0}));
  }
  device->start_stream(30, *sim::screen_payload(sim::ScreenForm::Rle, frame1, frame2));
  EXPECT_TRUE(eventually([&] { return (mirror = shot()) && mirrors(*mirror, frame2); }))
      << "the run-length frame was not mirrored exactly";

  // Controller data again: the skin comes back, with the button still held.
  device->start_stream(60, sim::tagged_payload(type_cases().back().tag, type_cases().back().a_held));
  std::optional<Screenshot> back;
  EXPECT_TRUE(eventually([&] {
    back = shot();
    return back && back->w == last_held.w && back->h == last_held.h && changed_picture_pixels(last_held, *back) < back->w;
  })) << "the skin did not come back after the mirror"
      << (back && back->w == last_held.w ? "; changes at " + change_box(last_held, *back) : std::string());

  // A resize keeps the skin fitted, top-left, the spare band in the background colour.
  auto w = window();
  ASSERT_TRUE(w);
  const int rw = 500, rh = 300;
  ASSERT_TRUE(resize_window(x.display(), w->id, rw, rh));
  const std::string resized_text = "(" + std::to_string(rw) + "\u00d7" + std::to_string(rh) + ")";
  ASSERT_TRUE(eventually([&] {
    auto ww = window();
    return ww && ww->w == rw && ww->h == rh && ww->title.find(resized_text) != std::string::npos;
  })) << (window() ? window()->title : std::string("no window"));
  const double fit = std::min(double(rw) / last_skin.bg_w, double(rh) / last_skin.bg_h);
  const int fw = static_cast<int>(last_skin.bg_w * fit), fh = static_cast<int>(last_skin.bg_h * fit);
  // The first pixel of the spare band that is not the background colour, if any.
  auto stray_band_pixel = [&](const Screenshot& s) -> std::optional<std::pair<int, int>> {
    for (int y = 0; y < rh; ++y)
      for (int xx = 0; xx < rw; ++xx)
        if ((xx >= fw || y >= fh) && !under_overlay(xx, y, rh) && !(s.at(xx, y) == last_skin.bg_color))
          return std::make_pair(xx, y);
    return std::nullopt;
  };
  // The shrunken window keeps the old picture until the program's next frame reaches the
  // X server, so wait for the fitted picture rather than for any still one.
  std::optional<Screenshot> fitted;
  const bool settled = eventually([&] {
    fitted = shot();
    return fitted && fitted->w == rw && fitted->h == rh && !stray_band_pixel(*fitted);
  });
  ASSERT_TRUE(fitted);
  ASSERT_EQ(fitted->w, rw);
  ASSERT_EQ(fitted->h, rh);
  if (auto p = stray_band_pixel(*fitted)) FAIL() << "spare band not in the background colour at " << p->first << "," << p->second;
  ASSERT_TRUE(settled);
  fitted = settled_shot();
  ASSERT_TRUE(fitted);
  ASSERT_FALSE(stray_band_pixel(*fitted));
  // Inside, the picture is the unscaled one, smoothly shrunk: close to it everywhere on
  // average (where neither picture may have an overlay).
  long long diff = 0, compared = 0;
  for (int y = 0; y < fh; ++y) {
    for (int xx = 0; xx < fw; ++xx) {
      const int sx = std::min(int(xx / fit), last_held.w - 1), sy = std::min(int(y / fit), last_held.h - 1);
      if (under_overlay(xx, y, rh) || under_overlay(sx, sy, last_held.h)) continue;
      Rgb8 a = fitted->at(xx, y);
      Rgb8 b = last_held.at(sx, sy);
      diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      ++compared;
    }
  }
  ASSERT_GT(compared, fw * fh / 3);
  EXPECT_LT(double(diff) / (3.0 * compared), 12.0);

  // Closing the window ends the program cleanly and the size is remembered for the pair.
  program.terminate();
  auto status = program.wait(20.0);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0) << read_file(dir / "tavrel.log");
  auto settings = nlohmann::json::parse(read_file(dir / "settings.json"), nullptr, false);
  const std::string key = "skins/" + last_skin.folder + ":" + last_skin.bg_name;
  ASSERT_TRUE(settings.contains("skin_window_sizes")) << settings.dump();
  EXPECT_EQ(settings["skin_window_sizes"][key], nlohmann::json::array({rw, rh})) << settings.dump();
}

// A skin author removes a button image of the GameCube skin while the program shows the
// N64 skin; then a GameCube controller appears. The GameCube skin shows, in its own size
// and with its picture, all but the removed button; nothing is dropped.
TEST_F(RenderE2E, AButtonImageRemovedAfterLoadingLeavesOnlyThatButtonOut) {
  start_program();
  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << read_file(dir / "tavrel.log");
  const TypeCase& n64 = type_cases()[2];
  const TypeCase& gc = type_cases()[3];
  ASSERT_EQ(n64.type, "n64");
  ASSERT_EQ(gc.type, "gamecube");
  const auto n64_skin = read_shipped_skin(dir / "skins", "n64");
  const auto gc_skin = read_shipped_skin(dir / "skins", "gamecube");
  ASSERT_TRUE(n64_skin && gc_skin);
  device->start_stream(60, sim::tagged_payload(n64.tag, n64.released), n64.released);
  ASSERT_TRUE(device->wait_for("SetStreamModeV2", 1, 30.0)) << read_file(dir / "tavrel.log");
  ASSERT_TRUE(eventually([&] {
    auto w = window();
    return w && w->title.find(n64_skin->name) != std::string::npos;
  })) << (window() ? window()->title : std::string("no window"));

  const fs::path a_image = dir / "skins" / gc_skin->folder / "a.png";
  ASSERT_TRUE(fs::remove(a_image));
  device->start_stream(60, sim::tagged_payload(gc.tag, gc.released));
  const std::string title = "Tavrel V2.0.0 \u2014 " + gc_skin->name + " \u00b7 " + gc_skin->bg_name;
  ASSERT_TRUE(eventually([&] {
    auto w = window();
    return w && w->title.rfind(title, 0) == 0 && w->w == gc_skin->bg_w && w->h == gc_skin->bg_h;
  })) << (window() ? window()->title : std::string("no window")) << "\n" << read_file(dir / "tavrel.log");
  const auto released = settled_shot();
  ASSERT_TRUE(released);
  ASSERT_EQ(std::make_pair(released->w, released->h), std::make_pair(gc_skin->bg_w, gc_skin->bg_h));

  // A and B held: B shows, A's place keeps the background.
  Bytes both = gc.a_held;
  both[0] |= 0x02;  // "b"
  device->start_stream(60, sim::tagged_payload(gc.tag, both));
  const int b_area = gc_skin->b.w * gc_skin->b.h;
  std::optional<Screenshot> held;
  ASSERT_TRUE(eventually([&] {
    held = shot();
    return held && held->w == released->w && changed_pixels(*released, *held, gc_skin->b) > b_area / 4;
  })) << "the held B button never showed";
  held = settled_shot();
  ASSERT_TRUE(held);
  EXPECT_EQ(changed_pixels(*released, *held, gc_skin->a, gc_skin->b), 0)
      << "the removed button was drawn; changes at " << change_box(*released, *held);

  const std::string log = read_file(dir / "tavrel.log");
  EXPECT_NE(log.find("Warning - Button left out of the drawing: Couldn't open " + a_image.string()), std::string::npos)
      << log;
  EXPECT_EQ(log.find("[Render] skin dropped:"), std::string::npos) << log;
  EXPECT_EQ(window()->title.rfind(title, 0), 0u);
}

TEST_F(RenderE2E, LegacyTextShowsInTheTerminalView) {
  // An adapter that answers no commands stays in legacy streaming: its text is the view.
  device->set_mute(true);
  start_program();
  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << read_file(dir / "tavrel.log");
  std::optional<Screenshot> s;
  // Reversed blanks are white blocks from (2, 2); the terminal fills the rest with black.
  ASSERT_TRUE(eventually([&] {
    sim->send_legacy_text("\x1b[7m    \x1b[0m Tavrel\r");  // lines end in CR LF
    s = shot();
    return s && s->at(3, 3) == (Rgb8{255, 255, 255}) && s->at(30, 10) == (Rgb8{255, 255, 255});
  })) << read_file(dir / "tavrel.log");
  EXPECT_EQ(s->at(1, 1), (Rgb8{0, 0, 0}));
  EXPECT_EQ(s->at(s->w - 1, s->h - 1), (Rgb8{0, 0, 0}));
  program.terminate();
  auto status = program.wait(20.0);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace tavrel::e2e
