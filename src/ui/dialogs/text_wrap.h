#pragma once
// The one word-wrap rule of the update, firmware and firmware-check dialogs, and the
// changelog box that the two update offers share: its display lines, how many it shows,
// its scroll bar and its wheel handling.

#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/types.h"
#include "ui/dialogs/dialog_text.h"
#include "ui/pointer_input.h"

namespace tavrel {

// Greedy first-fit wrap at runs of white space; a word wider than max_w stands alone on
// its line. Always at least one line (an empty one for a blank text).
std::vector<std::string> wrap_words(const TextWidthFn& width, const std::string& text, int max_w);
std::vector<std::string> _wrap(TTF_Font* font, const std::string& text, int max_w);

// ---- Changelog ----

struct ChangelogLine {
  std::string text;
  Rgb color{0, 0, 0};
  bool operator==(const ChangelogLine&) const = default;
};

constexpr Rgb CL_VERSION_COL{255, 200, 80};
constexpr Rgb CL_ITEM_COL{185, 185, 200};

// "Version x" headings, the items wrapped with a bullet to text_w - 8, a spacer after
// every version. The changelog is a list of [version, [items...]] pairs; anything of
// another shape is read as absent.
std::vector<ChangelogLine> _build_changelog_lines(const Json& changelog, const TextWidthFn& width, int text_w);

// Lines the box shows: min(n, 3 + max(0, budget / lh)); 0 without lines.
int changelog_visible_lines(int n_lines, int budget, int lh);
// Extra height an ample window gives the box: max(0, n - 3) * lh, 0 without lines.
int changelog_extra_height(int n_lines, int lh);
// The scroll offset clamped to 0..n - vis.
int changelog_clamp_scroll(long long scroll, int n_lines, int vis);

struct ScrollBar {
  SDL_Rect track;
  SDL_Rect thumb;
};
// The bar of a box at `box` (design pixels) showing vis of n lines from `scroll`; nothing
// when every line shows.
std::optional<ScrollBar> changelog_scrollbar(const SDL_Rect& box, int n_lines, int vis, int scroll);

// Wheel turn over the box: the new offset state["cl_scroll"] and whether the box took the
// turn (the pointer lies inside the box drawn last). wheel_y > 0 moves towards the top.
bool _modal_scroll_changelog(Json& m, int wheel_y, int mx_g, int my_g);

// Draws the box at ty on the panel and records cl_scroll (clamped), _cl_rect_local,
// cl_lines_count and cl_vis in m; with no lines or cl_vis 0 it records no box.
void _draw_changelog_box(Json& m, SDL_Surface* panel, TTF_Font* font, const std::vector<ChangelogLine>& lines, int ty,
                         int panel_w, int cl_vis);
// Draws the "What's new:" label of the heading row at ty.
void draw_whats_new_label(SDL_Surface* panel, TTF_Font* font, int ty);

}  // namespace tavrel
