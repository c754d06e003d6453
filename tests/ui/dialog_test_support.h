#pragma once
// What the tests of the settings, skin, skin folder, menu combination and port error
// dialogs share: a render thread on the dummy video driver (render_test_support.h) with
// the real window interface, and clicks given in a dialog's design pixels.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "render/render_test_support.h"
#include "ui/modal.h"

namespace tavrel::test {

class DialogFixture : public RenderFixture {
 protected:
  ModalState& state() { return *ctx()._modal->state; }
  std::string modal_type() { return ctx()._modal ? ctx()._modal->get("type").get<std::string>() : std::string(); }
  // Draws one frame (the open dialog with it).
  void draw() { frame(); }
  // A primary click at a design point of the open dialog as last drawn.
  bool click_design(int x, int y, int button = 1) {
    const SDL_Rect g = _modal_abs_rect(state(), SDL_Rect{x, y, 1, 1});
    return modal_handle_click(ctx(), *ctx()._modal, g.x, g.y, button);
  }
  bool click_centre(const SDL_Rect& r) { return click_design(r.x + r.w / 2, r.y + r.h / 2); }
  // A click on the GUI layer outside the dialog's panel.
  bool click_outside() { return modal_handle_click(ctx(), *ctx()._modal, 0, 0, 1); }
  // The widgets of the last drawn frame of type W.
  template <typename W>
  std::vector<std::shared_ptr<W>> widgets() {
    std::vector<std::shared_ptr<W>> out;
    for (const auto& w : state().ui_panel->widgets())
      if (auto c = std::dynamic_pointer_cast<W>(w)) out.push_back(c);
    return out;
  }
  std::shared_ptr<ButtonWidget> button(const std::string& text) {
    for (const auto& b : widgets<ButtonWidget>())
      if (b->text == text) return b;
    return nullptr;
  }
  std::vector<UiEvent> events() {
    std::vector<UiEvent> out;
    while (auto e = ui_q.try_get()) out.push_back(std::move(*e));
    return out;
  }

  // A table of named cases, each run from no open dialog and no events waiting.
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  void run_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ctx()._close_modal();
      events();
      c.run();
    }
  }
};

}  // namespace tavrel::test
