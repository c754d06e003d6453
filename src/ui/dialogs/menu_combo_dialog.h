#pragma once
// The menu button combination editor: for each controller type the adapter reported
// ("GC", "N64", "WCC"), the controller's buttons as pictures laid out like the
// controller; clicks select and deselect them (the dispatcher's toggle rules) and "Save
// To Device" sends the edited combinations to the logic thread.

#include <SDL.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/types.h"
#include "skins/sdl_handles.h"

namespace tavrel {

struct UiContext;
class ModalState;

// One offered button: its adapter name, its place in percent of the layout width, and
// whether it is round (hit-tested as a circle).
struct ComboButton {
  std::string_view name;
  double x = 0, y = 0;
  bool round = false;
};

// The controller keys in tab order, with their tab labels and the skin type that makes a
// key the default tab.
struct ComboController {
  std::string_view key, label, skin_type;
};
const std::vector<ComboController>& menu_combo_controllers();
// The offered buttons of a key in drawing order; empty for an unknown key.
const std::vector<ComboButton>& menu_combo_buttons(std::string_view key);
bool menu_combo_is_round(std::string_view key, std::string_view btn);

// "images/buttons/<key>/<name lower-cased, '-' to '_'>.png"
std::string _get_button_image_path(const std::string& ctrl_type, const std::string& btn_name);

// Layout of the 420 by 270 panel (design pixels).
struct MenuComboLayout {
  int tab_y = 0, content_top = 0, btn_row_y = 0;
  SDL_Rect area{0, 0, 0, 0};  // the layout area
  double pct = 0;              // pixels per percent
};
MenuComboLayout menu_combo_layout(int panel_w, int panel_h);
// A picture's rectangle, centred on the button's place.
SDL_Rect menu_combo_button_rect(const MenuComboLayout& l, double x_pct, double y_pct, int img_w, int img_h);
// The tab's width for a label of label_w pixels.
int menu_combo_tab_width(int label_w);

bool _menu_combo_hit_test(const SDL_Rect& rect, const std::string& ctrl_type, const std::string& btn_name, int x, int y);

// The picture of a button (owned by the cache, kept while the window interface lives), or
// nothing when it is missing or unreadable; a miss is not remembered.
SDL_Surface* _load_button_image(UiContext& ui, const std::string& rel_path);

void _open_menu_combo_modal(UiContext& ui);
void _draw_menu_combo_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
