#pragma once
// The settings dialog: two presets ("deadzones", "advanced"), each a title and a list of
// rows, laid out by one routine as a grid of labels, ON/OFF switches and -/+ steppers.
// Every click writes the settings store at once (the framework's dispatcher does it);
// "OK" only closes.

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/types.h"

namespace tavrel {

struct UiContext;
class ModalState;

struct SettingRow {
  std::string kind;  // "combo" (switch and number) or "toggle" (switch)
  std::string label;
  std::string toggle_key, value_key;  // combo
  int min = 0, max = 0, step = 1;     // combo
  std::string key;                    // toggle
  bool invert = false;                // toggle: ON while the stored value is false
  std::function<bool()> enabled_fn;   // asked every frame; none: always enabled
};

struct SettingPreset {
  std::string title;
  std::vector<SettingRow> rows;
};

// What the "advanced" rows ask to decide whether they are enabled.
struct SettingConditions {
  bool port_open_at_open = false;          // read once when the dialog opens
  std::function<bool()> skin_has_counters;  // a skin is shown and has counters
  std::function<bool()> legacy_forced;      // the stored force_legacy_mode is true
  bool baud_negotiation = false;            // ENABLE_BAUD_NEGOTIATION
};
std::map<std::string, SettingPreset> setting_presets(const SettingConditions& c);

// A row's record in the dialog state (everything but enabled_fn).
Json setting_row_json(const SettingRow& row);

// ---- Layout (design pixels) ----
inline constexpr int SETTING_ROW_H = 30;
inline constexpr int SETTING_BTN_H = 20;
inline constexpr int SETTING_W = 440;
inline constexpr int SETTING_MIN_H = 200;
inline constexpr int SETTING_STEP_W = 22;  // minus and plus

// max(200, title + 14 + rows x 30 + 50)
int setting_natural_height(std::size_t rows);

struct SettingLayout {
  int col1_x = 10, col2_x = 0, col3_x = 0, col2_w = 0, col3_w = 0;
  int first_row_y = 0;
  SDL_Rect done_r{0, 0, 0, 0};
};
SettingLayout setting_layout(int panel_w, int panel_h);

struct SettingRowRects {
  SDL_Rect toggle, minus, plus;
  int val_cx = 0;  // centre of the number between minus and plus
};
SettingRowRects setting_row_rects(const SettingLayout& l, int y);

void _open_setting_modal(UiContext& ui, const std::string& kind);
void _draw_setting_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
