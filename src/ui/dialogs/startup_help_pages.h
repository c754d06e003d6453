#pragma once
// The Quick Start Guide's six pages, its paging by buttons, and the geometry of
// its speech bubble (pure arithmetic in pixels of the guide's scene).

#include <SDL.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/types.h"

namespace tavrel {

// A fresh copy of the page table: a list of maps {title, body, focus, menu_tab, menu_items}.
Json startup_help_pages();

// What a click asks of the guide.
enum class GuideStep { none, prev, next, dismiss };
// Click at GUI (x, y) against the button rectangles of the last frame in m.
GuideStep guide_click_step(const Json& m, int x, int y);
// Applies prev/next to m["idx"]; true when the page changed.
bool guide_apply_step(Json& m, GuideStep step);

// ---- Bubble geometry ----
inline constexpr int GUIDE_BUBBLE_W = 315;
inline constexpr int GUIDE_PAD = 14;
inline constexpr int GUIDE_TAIL_SZ = 13;
inline constexpr int GUIDE_TAIL_W = 9;
inline constexpr int GUIDE_NAV_H = 36;
inline constexpr int GUIDE_DOTS_H = 14;
inline constexpr int GUIDE_BTN_H = 26;

int guide_bubble_h(int title_lh, int lh, int n_body_lines);
// (scene_w, scene_h, scene_scale) for a GUI layer of gui_w by gui_h.
struct GuideScene {
  int w = 0, h = 0;
  double scale = 1.0;
};
GuideScene guide_scene(int gui_w, int gui_h, int bubble_h);

enum class TailDir { none, up, down, right };
struct GuidePlacement {
  int bx = 0, by = 0;
  TailDir tail = TailDir::none;
  SDL_Point tip{0, 0}, base1{0, 0}, base2{0, 0};
};
GuidePlacement guide_place(int scene_w, int scene_h, int bubble_h, const std::optional<SDL_Rect>& focus);

// Glow and border alpha at a tick count in milliseconds, and the three band alphas
// (outer to inner).
struct GuideGlow {
  int glow_a = 0, border_a = 0;
  int bands[3] = {0, 0, 0};
};
GuideGlow guide_glow(unsigned tick_ms);

// Centre x of dot i of n in the bubble.
int guide_dot_x(int i, int n);

// A rectangle of the scene in GUI pixels at scene_scale.
std::optional<SDL_Rect> guide_map_scene_rect(const std::optional<SDL_Rect>& r, double scene_scale);

}  // namespace tavrel
