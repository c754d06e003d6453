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

struct UiContext;
class ModalState;


void _open_startup_help_modal(UiContext& ui);
void _open_quick_start_guide(UiContext& ui);
bool _modal_click_startup_help(UiContext& ui, ModalState& m, int mx_g, int my_g);
void _draw_startup_help_modal(UiContext& ui, ModalState& m);
// Draws the placeholder "Device Info" badge; its rectangle, or nothing without room.
std::optional<SDL_Rect> _draw_fake_device_badge_for_help(UiContext& ui, SDL_Surface* tgt,
                                                         const std::vector<SDL_Rect>& tab_rects, int gui_w);

}  // namespace tavrel
