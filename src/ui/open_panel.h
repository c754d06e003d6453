#pragma once
// The rule that the menu bar's three layers share: at most one of a menu, the port list and
// the device details panel is open. Whoever owns a layer opens it through opening(), which
// first closes the other two; a layer that closes touches nothing else. Each owner (the menu
// bar, the port selector, the device badge) tells it how its layer closes as it is built.

#include <array>
#include <cstddef>
#include <functional>
#include <utility>

namespace tavrel {

class OpenPanel {
 public:
  enum class Layer { menu, port_list, device_panel };

  void on_close(Layer layer, std::function<void()> close) { close_[index(layer)] = std::move(close); }

  // `layer` is about to open: whichever of the other two is open closes.
  void opening(Layer layer) const {
    for (std::size_t i = 0; i < close_.size(); ++i)
      if (i != index(layer) && close_[i]) close_[i]();
  }

 private:
  static std::size_t index(Layer layer) { return static_cast<std::size_t>(layer); }

  std::array<std::function<void()>, 3> close_;
};

}  // namespace tavrel
