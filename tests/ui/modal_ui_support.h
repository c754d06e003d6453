#pragma once
// Shared pieces of the dialog framework tests: a render thread with the window interface,
// started on SDL's dummy video driver (or the X display, when asked) and driven frame by
// frame, and a settings file of its own.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/settings.h"
#include "app/shared_state.h"
#include "platform/clock.h"
#include "render/render_thread.h"
#include "render/render_thread_probe.h"
#include "render/sdl_util.h"
#include "temp_dir.h"
#include "ui/modal.h"
#include "ui/window_ui.h"

namespace tavrel::test {

namespace fs = std::filesystem;

class ModalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", video_driver(), 1);
    settings = std::make_unique<Settings>((tmp.path() / "settings.json").string());
    settings->set("show_startup_help", false);
  }
  void TearDown() override {
    if (rt) rt->_shutdown();
    rt.reset();
  }
  virtual const char* video_driver() const { return "dummy"; }

  RenderThread& start() {
    rt = std::make_unique<RenderThread>(shared, *settings, ui_q, SkinList{}, false, "V2.0.0");
    rt->set_ui(std::make_unique<WindowUi>(rt->ui_view()));
    rt->set_clock(clock);
    rt->_startup();
    return *rt;
  }
  WindowUi& ui() { return *static_cast<WindowUi*>(rt->ui()); }
  // What the window's interface and its dialogs reach.
  UiContext& ctx() { return ui().context(); }

  // Gives the window a size and draws one frame at it.
  void resize(int w, int h) {
    rt->_set_window_size(w, h);
    rt->_on_window_resized(w, h);
  }
  void frame() {
    rt->_request_redraw();
    rt->_apply_shared_state();
    rt->_draw_frame();
  }
  void point_at_gui(int gx, int gy) { ctx()._set_main_mouse_pos(gx, gy); }

  // Events put on ui_event_queue so far, oldest first.
  std::vector<UiEvent> events() {
    std::vector<UiEvent> out;
    while (auto e = ui_q.try_get()) out.push_back(std::move(*e));
    return out;
  }

  TempDir tmp;
  std::unique_ptr<Settings> settings;
  SharedState shared;
  Queue<UiEvent> ui_q;
  FakeClock clock{5'000'000'000LL};
  std::unique_ptr<RenderThread> rt;
};

inline ::testing::AssertionResult rgb_is(Rgba got, int r, int g, int b) {
  if (got.r == r && got.g == g && got.b == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want (" << r
                                       << ", " << g << ", " << b << ")";
}

}  // namespace tavrel::test
