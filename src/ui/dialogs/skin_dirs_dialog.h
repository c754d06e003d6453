#pragma once
// The "Skin Search Directories" dialog: the setting skins_dirs as a scrollable list with
// "Add", "Edit", "Remove", "Show in Files" and "OK". It never writes the setting: add,
// edit and remove go to the logic thread as events (which asks the main thread for the
// folder form); the list is read anew every frame.

#include <SDL.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "app/types.h"

namespace tavrel {

struct UiContext;
class ModalState;

inline constexpr int SKIN_DIRS_ITEM_H = 24;

// The fixed layout of a W by H panel (design pixels).
struct SkinDirsLayout {
  int list_x = 12, list_y = 0, list_w = 0, list_h = 0;
  int btn_x = 0, btn_w = 0;
  SDL_Rect add, edit, remove, reveal, ok;
  SDL_Rect list_box;
  int visible_rows = 1;
};
SkinDirsLayout skin_dirs_layout(int panel_w, int panel_h);
// The row at visible position v.
SDL_Rect skin_dirs_row_rect(const SkinDirsLayout& l, int v);
int skin_dirs_max_scroll(std::size_t entries, int visible_rows);
// The selection kept inside a list of n entries: -1 when empty, else clamped to 0..n-1.
int skin_dirs_normalise_sel(long long sel, std::size_t n);
// The scroll offset after a wheel turn of wheel_y notches over a list box list_h high.
int skin_dirs_wheel_scroll(int scroll, int wheel_y, std::size_t entries, int list_h);

void _open_skin_dirs_modal(UiContext& ui);
void _draw_skin_dirs_modal(UiContext& ui, ModalState& m);
bool _modal_click_skin_dirs(UiContext& ui, ModalState& m, int mx_g, int my_g);
void _handle_skin_dirs_modal_click(UiContext& ui, ModalState& m, int mx_g, int my_g);
bool _modal_scroll_skin_dirs(UiContext& ui, ModalState& m, const SDL_Event& event, int mx_g, int my_g);

}  // namespace tavrel
