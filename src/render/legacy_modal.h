#pragma once
// The render thread's one open dialog: its type word, its state map and the callbacks that
// the window's interface layer gives it. The render core reads only the state map (the
// update and firmware answers land there); drawing, clicks and wheel turns go through the
// callbacks, which the interface layer sets when it opens the dialog.

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "app/types.h"

namespace tavrel {

class ModalPanel;

class LegacyModal {
 public:
  using DrawFn = std::function<void(Json& state)>;
  using ClickFn = std::function<bool(Json& state, int mx_g, int my_g)>;
  using WheelFn = std::function<bool(Json& state, const SDL_Event& ev, int mx_g, int my_g)>;
  using AlphaFn = std::function<int(Json& state)>;

  explicit LegacyModal(const std::string& type) { state["type"] = type; }

  Json get(const std::string& key, const Json& def = nullptr) const {
    auto it = state.find(key);
    return it == state.end() ? def : *it;
  }
  Json& operator[](const std::string& key) { return state[key]; }

  Json state = Json::object();
  DrawFn draw;
  ClickFn click;
  WheelFn wheel;
  AlphaFn alpha;
  bool outside_dismiss = true;
  // The widgets of the frame last drawn; set by the dialog's draw callback.
  std::shared_ptr<ModalPanel> ui_panel;
};

}  // namespace tavrel
