#pragma once
// Shared pieces of the render tests: a temporary folder with its own settings file,
// small generated skins (plain-colour PNG backgrounds and buttons), and a render thread
// started on SDL's dummy video driver whose frames the test drives one by one.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/clock.h"
#include "render/render_thread.h"
#include "render/sdl_util.h"
#include "render_thread_probe.h"
#include "skins/catalog.h"
#include "temp_dir.h"
#include "ui/window_ui.h"

namespace tavrel::test {

namespace fs = std::filesystem;

// Writes a w by h PNG of one colour.
inline void write_png(const fs::path& file, int w, int h, Rgba c) {
  SurfacePtr s = make_alpha_surface(w, h);
  fill_surface(s.get(), c);
  ASSERT_EQ(IMG_SavePNG(s.get(), file.string().c_str()), 0) << IMG_GetError();
}

struct TestBackground {
  std::string name;
  int w = 64, h = 48;
  Rgba image_color{40, 40, 40, 255};
  std::string color = "#102030";  // the background's own colour
};

struct TestSkin {
  TestSkin(std::string folder_, std::string name_, std::string type_, std::string author_ = "")
      : folder(std::move(folder_)), name(std::move(name_)), type(std::move(type_)), author(std::move(author_)) {}
  std::string folder;  // below the skins root
  std::string name;
  std::string type;
  std::string author;
  std::vector<TestBackground> backgrounds{TestBackground{"Plain"}};
  // One button (the first digital input of the type), a 4 by 4 square at (8, 8).
  std::string button = "a";
  Rgba button_color{255, 0, 0, 255};
};

inline void write_skin(const fs::path& root, const TestSkin& s) {
  fs::path dir = root / s.folder;
  fs::create_directories(dir);
  std::ofstream xml(dir / "skin.xml");
  xml << "<?xml version=\"1.0\"?>\n<skin name=\"" << s.name << "\" type=\"" << s.type << "\"";
  if (!s.author.empty()) xml << " author=\"" << s.author << "\"";
  xml << ">\n";
  for (std::size_t i = 0; i < s.backgrounds.size(); ++i) {
    const TestBackground& b = s.backgrounds[i];
    std::string img = "bg" + std::to_string(i) + ".png";
    write_png(dir / img, b.w, b.h, b.image_color);
    xml << "  <background name=\"" << b.name << "\" image=\"" << img << "\" color=\"" << b.color << "\"/>\n";
  }
  write_png(dir / "button.png", 4, 4, s.button_color);
  xml << "  <button name=\"" << s.button << "\" image=\"button.png\" x=\"8\" y=\"8\"/>\n";
  xml << "</skin>\n";
}

// A render thread on the dummy video driver, started but not running its loop: the
// test calls the frame steps itself.
class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    settings = std::make_unique<Settings>((tmp.path() / "settings.json").string());
    settings->set("show_startup_help", false);
  }

  void TearDown() override {
    if (rt) rt->_shutdown();
    rt.reset();
  }

  fs::path skins_root() const { return tmp.path() / "skins"; }

  SkinList load(const std::vector<TestSkin>& skins) {
    for (const TestSkin& s : skins) write_skin(skins_root(), s);
    return load_skins({skins_root().string()}, tmp.path().string());
  }

  RenderThread& start(SkinList skins = {}) {
    rt = std::make_unique<RenderThread>(shared, *settings, ui_q, std::move(skins), false, "V2.0.0");
    rt->set_ui(std::make_unique<WindowUi>(rt->ui_view()));
    rt->set_clock(clock);
    rt->_startup();
    return *rt;
  }

  // One frame as the loop runs it, without events and without the wait.
  void frame() {
    rt->_apply_shared_state();
    rt->_draw_frame();
  }

  Rgba window_pixel(int x, int y) { return read_pixel(probe(*rt)._display, x, y); }
  WindowUi& window_ui() { return *static_cast<WindowUi*>(rt->ui()); }
  // What the window's interface and its dialogs reach.
  UiContext& ctx() { return window_ui().context(); }

  TempDir tmp;
  std::unique_ptr<Settings> settings;
  SharedState shared;
  Queue<UiEvent> ui_q;
  FakeClock clock{5'000'000'000LL};
  std::unique_ptr<RenderThread> rt;
};

inline bool same_rgb(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline ::testing::AssertionResult rgb_is(Rgba got, int r, int g, int b) {
  if (got.r == r && got.g == g && got.b == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want (" << r
                                       << ", " << g << ", " << b << ")";
}

// Publishes one controller report as the stream dispatch does: type, bits and time together.
inline void publish_report(SharedState& shared, const std::string& type, CtrlBits packet, std::int64_t ts) {
  shared.with_lock([&](SharedState& s) {
    s.ctrl_type = type;
    s.ctrl_packet = std::make_shared<const CtrlBits>(std::move(packet));
    s.ctrl_timestamp = ts;
  });
}

}  // namespace tavrel::test
