#pragma once
// The render thread's one open dialog: its type word, its state map and the callbacks that
// the window's interface layer gives it. The render core reads and writes only the state
// map (the update and firmware answers land there); drawing, clicks and wheel turns go
// through the callbacks, which the interface layer sets when it opens the dialog
// (src/ui/modal.h: _make_modal, modal_handle_click, modal_handle_scroll).

#include <SDL.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/types.h"
#include "platform/sync.h"

namespace tavrel {

class ModalPanel;
class UiView;

// Reading or writing a key that the state map lacks through at(); carries the key.
class ModalKeyError : public std::out_of_range {
 public:
  explicit ModalKeyError(const std::string& key) : std::out_of_range(key), key_(key) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// The state map of one dialog. Shared-owned: the dialog holds it, and a worker that writes
// into it (the example-skins download) may hold it too and outlive the dialog. get() and
// contains() take lock() themselves; code that writes the map of a dialog shared with such
// a worker, on either thread, holds lock() around the write.
//
// Besides the JSON map, a dialog keeps here what JSON cannot hold: the frame's widget panel,
// the download's cancel signal, and any other object the dialog needs (objects).
class ModalState : public std::enable_shared_from_this<ModalState> {
 public:
  explicit ModalState(Json initial = Json::object()) : map(initial.is_object() ? std::move(initial) : Json::object()) {}

  // The map's value for key, else def; a copy taken under lock(), so that a value a worker
  // writes is never seen half-written.
  Json get(const std::string& key, const Json& def = nullptr) const {
    auto g = lock();
    auto it = map.find(key);
    return it == map.end() ? def : *it;
  }
  bool contains(const std::string& key) const {
    auto g = lock();
    return map.contains(key);
  }
  // Read by key: fails with ModalKeyError when the key is missing.
  const Json& at(const std::string& key) const {
    auto it = map.find(key);
    if (it == map.end()) throw ModalKeyError(key);
    return *it;
  }
  // Write by key: adds the key when missing.
  Json& operator[](const std::string& key) { return map[key]; }
  void erase(const std::string& key) { map.erase(key); }

  // The one lock of the state shared with a worker; recursive, so that an action that holds
  // it may call code that takes it again.
  std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

  Json map;
  // The widget panel of the frame last drawn (absent before the first draw).
  std::shared_ptr<ModalPanel> ui_panel;
  // The cancel signal of the running example-skins download; absent when none was made.
  std::shared_ptr<Event> cancel_event;
  // Further objects a dialog keeps between frames (images, lists of skins), by name.
  std::map<std::string, std::any> objects;

 private:
  mutable std::recursive_mutex mutex_;
};

class LegacyModal {
 public:
  // Callbacks receive the state, never the dialog object.
  using DrawFn = std::function<void(ModalState& m)>;
  using ClickFn = std::function<bool(ModalState& m, int mx_g, int my_g)>;
  using WheelFn = std::function<bool(ModalState& m, const SDL_Event& ev, int mx_g, int my_g)>;
  // The dialog's opacity 0..255, or nothing for fully opaque.
  using AlphaFn = std::function<std::optional<int>(ModalState& m, UiView& view)>;

  // The state is a copy of `state` with "type" set to modal_type.
  explicit LegacyModal(const std::string& modal_type, const Json& state = Json::object(), DrawFn draw_cb = {},
                       ClickFn click_cb = {}, WheelFn scroll_cb = {}, bool outside_dismiss = true,
                       AlphaFn get_alpha_cb = {})
      : state(std::make_shared<ModalState>(state)),
        _draw_cb(std::move(draw_cb)),
        _click_cb(std::move(click_cb)),
        _scroll_cb(std::move(scroll_cb)),
        _outside_dismiss(outside_dismiss),
        _get_alpha_cb(std::move(get_alpha_cb)) {
    (*this->state)["type"] = modal_type;
  }

  Json get(const std::string& key, const Json& def = nullptr) const { return state->get(key, def); }
  const Json& at(const std::string& key) const { return state->at(key); }
  Json& operator[](const std::string& key) { return (*state)[key]; }

  // Runs the draw callback with the state.
  void draw(UiView&) {
    if (_draw_cb) _draw_cb(*state);
  }
  // Nothing without an alpha callback, else its answer.
  std::optional<int> get_alpha(UiView& view) {
    if (!_get_alpha_cb) return std::nullopt;
    return _get_alpha_cb(*state, view);
  }

  std::shared_ptr<ModalState> state;
  DrawFn _draw_cb;
  ClickFn _click_cb;
  WheelFn _scroll_cb;
  bool _outside_dismiss = true;
  AlphaFn _get_alpha_cb;
};

}  // namespace tavrel
