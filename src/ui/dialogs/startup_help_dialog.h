#pragma once
// The Quick Start Guide ("startup_help"): six pages drawn over the live window in a scene
// of their own, with the real menu bar drawn in it, a pulsing highlight on the page's
// focus and a speech bubble with Prev, Skip/Done and Next.

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

class RenderThread;
class ModalState;

// What the guide needs of the menu bar; the window's interface fills it in. Without it
// the scene shows no bar and only the port selector's last rectangle can be focused.
struct GuideMenuItem {
  std::optional<std::string> label;  // nothing for a separator
  SDL_Rect rect{0, 0, 0, 0};
};
struct GuideBar {
  std::function<std::vector<std::string>()> tab_labels;
  std::function<std::vector<SDL_Rect>()> tab_rects;
  std::function<std::vector<GuideMenuItem>(int menu_idx)> items;
  // Draws the whole bar on the render thread's GUI target; returns a function that puts
  // back the hit rectangles the drawing changed.
  std::function<std::function<void()>()> draw;
};
GuideBar& guide_bar(RenderThread& rt);

void _open_startup_help_modal(RenderThread& rt);
void _open_quick_start_guide(RenderThread& rt);
bool _modal_click_startup_help(RenderThread& rt, ModalState& m, int mx_g, int my_g);
void _draw_startup_help_modal(RenderThread& rt, ModalState& m);
// Draws the placeholder "Device Info" badge; its rectangle, or nothing without room.
std::optional<SDL_Rect> _draw_fake_device_badge_for_help(RenderThread& rt, SDL_Surface* tgt,
                                                         const std::vector<SDL_Rect>& tab_rects, int gui_w);

}  // namespace tavrel
