// The render thread as the entry point meets it: it starts, reports ready, runs frames
// until asked to quit, and a failed start-up ends the program instead of hanging it.

#include <gtest/gtest.h>

#include "render_test_support.h"

namespace tavrel::test {
namespace {

class RenderThreadLife : public RenderFixture {};

TEST_F(RenderThreadLife, StartsRunsFramesAndStopsOnQuit) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread t(shared, *settings, ui_q, skins, false, "V2.0.0");
  t.start();
  ASSERT_TRUE(t.ready_event().wait(30.0));
  EXPECT_EQ(t.skin_on_show(), skins.front());
  // The loop takes what other threads publish.
  shared.with_lock([](SharedState& s) { s.status = StatusMessage{"hi", Rgb{1, 1, 1}, 1}; });
  for (int i = 0; i < 300; ++i) {
    bool taken = shared.with_lock([](SharedState& s) { return !s.status.has_value(); });
    if (taken) break;
    SDL_Delay(10);
  }
  EXPECT_FALSE(shared.with_lock([](SharedState& s) { return s.status.has_value(); }));
  t.quit_event().set();
  EXPECT_TRUE(t.join(30.0));
}

TEST_F(RenderThreadLife, FailedStartUpSetsQuitAndNeverReady) {
  SDL_setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  RenderThread t(shared, *settings, ui_q, {}, false, "V2.0.0");
  t.start();
  ASSERT_TRUE(t.quit_event().wait(30.0));
  EXPECT_TRUE(t.join(30.0));
  EXPECT_FALSE(t.ready_event().is_set());
}

TEST_F(RenderThreadLife, QuitBeforeTheLoopDrawsNoFrame) {
  RenderThread t(shared, *settings, ui_q, {}, false, "");
  t.quit_event().set();
  shared.with_lock([](SharedState& s) { s.status = StatusMessage{"hi", Rgb{1, 1, 1}, 1}; });
  t.start();
  EXPECT_TRUE(t.join(30.0));
  EXPECT_TRUE(t.ready_event().is_set());
  EXPECT_TRUE(shared.with_lock([](SharedState& s) { return s.status.has_value(); }));
}

// The window's interface may look at the core through its view up to its own end: the
// core lets it go while the state behind the view still lives.
TEST_F(RenderThreadLife, TheInterfaceGoesBeforeTheStateItsViewShows) {
  struct LastLook {
    std::string dialog, ctrl_type, skin;
  };
  class LooksAtTheCoreAtItsEnd : public WindowUi {
   public:
    LooksAtTheCoreAtItsEnd(const UiView& core, LastLook& look) : WindowUi(core), look_(look) {}
    ~LooksAtTheCoreAtItsEnd() override {
      const UiContext& ui = context();
      look_ = {ui._modal_type(), ui._last_ctrl_type, ui._skin ? ui._skin->name : ""};
    }

   private:
    LastLook& look_;
  };

  SkinList skins = load({TestSkin{"wii", "Pad Wii", "classiccontroller"}});
  LastLook look;
  auto t = std::make_unique<RenderThread>(shared, *settings, ui_q, skins, false, "V2.0.0");
  t->set_ui(std::make_unique<LooksAtTheCoreAtItsEnd>(t->ui_view(), look));
  t->_startup();
  t->ui_view()._open_modal(std::make_shared<LegacyModal>("about"));
  t->_shutdown();
  t.reset();
  EXPECT_EQ(look.dialog, "about");
  EXPECT_EQ(look.ctrl_type, "classiccontroller");
  EXPECT_EQ(look.skin, "Pad Wii");
}

}  // namespace
}  // namespace tavrel::test
