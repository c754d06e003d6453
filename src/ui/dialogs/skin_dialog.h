#pragma once
// The skin picker "Select Skin": five controller-type tabs, the type's skins on the left,
// the selected skin's backgrounds on the right with a colour swatch (and a reset box) for
// each background that has transparency. A pick is saved at once and shown at once when
// the program is idle or the tab's type is the type on show.
//
// Map: pure layout and selection rules; opener and tab fill; drawing; wheel; clicks.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/settings.h"
#include "app/types.h"
#include "skins/catalog.h"
#include "ui/dialogs/dialog_text.h"

namespace tavrel {

struct UiContext;
class ModalState;

// ---- Layout (design pixels) ----
inline constexpr int SKIN_TAB_Y = 40;  // _TITLE_H + 6
inline constexpr int SKIN_TAB_H = 26;
inline constexpr int SKIN_TAB_X = 8;
inline constexpr int SKIN_TAB_GAP = 6;
inline constexpr int SKIN_LIST_TOP = 74;
inline constexpr int SKIN_ITEM_H = 20;
inline constexpr int SKIN_DBL_CLICK_MS = 400;

struct SkinPickerLayout {
  int col_w = 0;
  int list_top = SKIN_LIST_TOP;
  int item_h = SKIN_ITEM_H;
  int col_h = 0;
};
SkinPickerLayout skin_picker_layout(int panel_w, int panel_h);
int skin_tab_width(int label_w);
// max(0, rows x 20 - col_h)
int skin_max_scroll(std::size_t rows, int col_h);
// The top of row i, or nothing when the row is not drawn whole inside the band.
std::optional<int> skin_row_top(int i, int scroll, const SkinPickerLayout& l);
// The row under a click at design y, or nothing (outside the band, or before the first row).
std::optional<int> skin_row_at(int ry, int scroll, const SkinPickerLayout& l);
// The swatch S and the reset box X of a background row R.
std::pair<SDL_Rect, SDL_Rect> skin_swatch_rects(const SDL_Rect& row);
// "By: author" fitted to `space`, shortened with "..." as needed; nothing when it cannot fit.
std::optional<std::string> skin_author_text(const TextWidthFn& width, const std::string& author, int space);

// The colour the swatch shows: the stored triple clamped into 0..255, else nothing.
std::optional<Rgb> swatch_colour(const SettingsValue& stored);
// The colour chooser's starting colour: the stored triple under key, else under the legacy
// key, as integers without clamping; `def` when neither is a readable triple.
Rgb bg_start_colour(const SettingsValue& colour_map, const std::string& key, const std::string& legacy_key,
                    const Rgb& def);
// The older key form: the skin folder, ":" and the background's image path.
std::string legacy_background_key(const Skin& skin, const Background& bg);

// The selected skin when a tab opens: the saved folder's skin, else the skin on show when
// it has the tab's type, else the tab's first skin, else nothing.
std::shared_ptr<Skin> skin_modal_initial_selection(const SkinList& skins, const std::string& saved_folder,
                                                   const std::shared_ptr<Skin>& on_show, const std::string& ctrl_type);

// ---- The dialog ----
void _open_skin_modal(UiContext& ui, std::optional<std::string> ctrl_type = std::nullopt);
void _set_skin_modal_type(UiContext& ui, ModalState& m, const std::string& ctrl_type);
void _draw_skin_modal(UiContext& ui, ModalState& m);
bool _modal_scroll_skin(UiContext& ui, ModalState& m, const SDL_Event& event, int mx_g, int my_g);
bool _modal_click_skin(UiContext& ui, ModalState& m, int mx_g, int my_g);
// now_ms: the interface's clock (UiContext::ticks_ms) at the click.
void _handle_skin_modal_click(UiContext& ui, ModalState& m, int rx, int ry, std::uint32_t now_ms);

// The state's skins of the tab and the selected skin (kept beside the JSON map).
SkinList skin_modal_skins(const ModalState& m);
std::shared_ptr<Skin> skin_modal_selected(const ModalState& m);

}  // namespace tavrel
