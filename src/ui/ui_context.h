#pragma once
// What every part of the window's own interface reaches: the render core's view (UiView),
// the interface's clock, and the services the interface's own parts provide one another.
// The window interface (WindowUi) owns the one UiContext and hands it to its components
// and the dialogs.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/ui_view.h"
#include "skins/sdl_handles.h"
#include "ui/dialogs/dialog_logo.h"

namespace tavrel {

class ModalState;

// Dialog services that other parts of the interface provide; empty hooks do nothing.
struct ModalHooks {
  // Fills the skin dialog's state for a controller type's tab.
  std::function<void(ModalState& m, const std::string& ctrl_type)> set_skin_modal_type;
  // Starts the example-skins download worker on the wizard's state (shared-owned:
  // m.shared_from_this()).
  std::function<void(ModalState& m)> start_skins_download;
  // Shows a folder of setting skins_dirs in the file manager; the default opens it with
  // xdg-open (a relative folder taken from the program directory).
  std::function<void(const std::string& dir)> reveal_dir_in_files;
  // Opens an address in the browser; the default is open_url_external.
  std::function<bool(const std::string& url)> open_url;
};

// What the Quick Start Guide needs of the menu bar; the window's interface fills it in.
// Without it the scene shows no bar and nothing of it can be focused.
struct GuideMenuItem {
  std::optional<std::string> label;  // nothing for a separator
  SDL_Rect rect{0, 0, 0, 0};
};
// Where the bar's drawing put the port selector's field and the device badge.
struct GuideBarShapes {
  SDL_Rect port_rect{0, 0, 0, 0};
  std::optional<SDL_Rect> badge_rect;
};
struct GuideBar {
  std::function<std::vector<std::string>()> tab_labels;
  std::function<std::vector<SDL_Rect>()> tab_rects;
  std::function<std::vector<GuideMenuItem>(int menu_idx)> items;
  // The menu the bar holds open, if any, and holding one open (nothing: none), which
  // closes the port list and the details panel as any menu that opens does.
  std::function<std::optional<int>()> open_menu;
  std::function<void(std::optional<int>)> set_open_menu;
  // The same two, doing nothing while the bar is not wired in.
  std::optional<int> menu_held() const { return open_menu ? open_menu() : std::nullopt; }
  void hold_menu(std::optional<int> idx) const {
    if (set_open_menu) set_open_menu(idx);
  }
  // Draws the whole bar on the GUI layer of the moment (the guide's scene) and answers
  // where its parts went; the input handlers keep answering to the bar on the window.
  std::function<GuideBarShapes()> draw;
};

struct UiContext : UiView {
  explicit UiContext(const UiView& view) : UiView(view) {}

  // The interface's clock: milliseconds since the display library started. Every part of
  // the interface reads this one, so that a test sets the time for all of them at once.
  std::function<std::uint32_t()> ticks_ms = [] { return SDL_GetTicks(); };

  // Filled by WindowUi, and by the skin dialog for its tab switch.
  ModalHooks modal_hooks;
  // Filled by WindowUi from the menu bar.
  GuideBar guide_bar;

  // Pictures the dialogs read once and keep while the window lives: the logo, and the
  // menu-combination editor's button pictures by resource path.
  DialogLogo dialog_logo;
  std::map<std::string, SurfacePtr> combo_button_images;
};

}  // namespace tavrel
