// The menu button combination editor: the button tables, layout and hit test, the image
// cache, the opener and the per-frame drawing. The toggle and save rules are the
// dispatcher's (ui/modal_actions.cpp).

#include "ui/dialogs/menu_combo_dialog.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "app/shared_state.h"
#include "platform/program_dir.h"
#include "render/text.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

// clang-format off
const std::vector<ComboButton> GC_BUTTONS = {
    {"A", 82, 25, true}, {"B", 71, 31, true}, {"X", 93, 23, false}, {"Y", 80, 14, false},
    {"Z", 65, 4, false}, {"Start", 50, 21, true},
    {"D-up", 17, 17, false}, {"D-down", 17, 27, false}, {"D-left", 12, 22, false}, {"D-right", 22, 22, false},
    {"L", 16, 5, false}, {"R", 84, 5, false},
};
// Button places are in percent of the layout area's width for both x and y, since
// menu_combo_button_rect scales y by the same pixels-per-percent.
const std::vector<ComboButton> N64_BUTTONS = {
    {"A", 74, 31, true}, {"B", 68, 23, true}, {"Z", 50, 5, false}, {"Start", 50, 20, true},
    {"D-up", 16, 14, false}, {"D-down", 16, 26, false}, {"D-left", 10, 20, false}, {"D-right", 22, 20, false},
    {"C-up", 84, 14, true}, {"C-down", 84, 26, true}, {"C-left", 78, 20, true}, {"C-right", 90, 20, true},
    {"L", 16, 3, false}, {"R", 84, 3, false},
};
const std::vector<ComboButton> WCC_BUTTONS = {
    {"A", 93.5, 21.5, true}, {"B", 84, 28, true}, {"X", 84, 15, true}, {"Y", 74.5, 21.5, true},
    {"Zl", 40, 5, false}, {"Zr", 60, 5, false},
    {"Home", 50, 21, true}, {"Minus", 41, 21, true}, {"Plus", 59, 21, true},
    {"D-up", 16, 15, false}, {"D-down", 16, 27, false}, {"D-left", 10, 21, false}, {"D-right", 22, 21, false},
    {"L", 16, 5, false}, {"R", 84, 5, false},
};
// clang-format on
const std::vector<ComboButton> NO_BUTTONS;

// Fill, hover and text colours of the Save and Cancel buttons.
constexpr Rgb SAVE_NORMAL{58, 90, 58}, SAVE_HOVER{80, 120, 80}, SAVE_TEXT{200, 220, 200};
constexpr Rgb CANCEL_NORMAL{90, 58, 58}, CANCEL_HOVER{120, 80, 80}, CANCEL_TEXT{220, 180, 180};

// Returns def for any non-string value, including null or a missing key read as null.
std::string text_or(const Json& v, const std::string& def) { return v.is_string() ? v.get<std::string>() : def; }

}  // namespace

const std::vector<ComboController>& menu_combo_controllers() {
  // This order is the tab order, and also the order in which the default tab is chosen when the
  // dialog opens.
  static const std::vector<ComboController> c = {
      {"GC", "GameCube", "gamecube"}, {"N64", "N64", "n64"}, {"WCC", "Wii", "classiccontroller"}};
  return c;
}

const std::vector<ComboButton>& menu_combo_buttons(std::string_view key) {
  if (key == "GC") return GC_BUTTONS;
  if (key == "N64") return N64_BUTTONS;
  if (key == "WCC") return WCC_BUTTONS;
  // An unknown key gets the shared empty table, so callers simply loop over nothing.
  return NO_BUTTONS;
}

bool menu_combo_is_round(std::string_view key, std::string_view btn) {
  for (const auto& b : menu_combo_buttons(key))
    if (b.name == btn) return b.round;
  // An unknown key or button is not round, so it gets the plain rectangle hit test.
  return false;
}

// Lower-cases the name and turns '-' into '_', but leaves the key as given: "N64" with "D-up"
// gives "images/buttons/N64/d_up.png".
std::string _get_button_image_path(const std::string& ctrl_type, const std::string& btn_name) {
  std::string file = btn_name;
  for (char& c : file) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '-') c = '_';
  }
  return "images/buttons/" + ctrl_type + "/" + file + ".png";
}

// The tab row sits 8 below the title, with 26 pixels of tabs and a 14-pixel gap above the content.
// The button row is 26 high and 8 above the bottom. The area is inset 16 on each side and at least
// 80 high even in a short panel; a 420-wide panel gives area.w 388 and pct 3.88.
MenuComboLayout menu_combo_layout(int panel_w, int panel_h) {
  MenuComboLayout l;
  l.tab_y = _TITLE_H + 8;
  l.content_top = l.tab_y + 26 + 14;
  l.btn_row_y = panel_h - 26 - 8;
  l.area = SDL_Rect{16, l.content_top, panel_w - 32, std::max(80, l.btn_row_y - 14 - l.content_top)};
  l.pct = l.area.w / 100.0;
  return l;
}

// Both coordinates use the width-based pct, so the picture keeps its proportions, and each step
// truncates toward zero. With pct 3.88 and x 50, cx is 16+194=210, and a 40-pixel-wide image
// starts at x 190.
SDL_Rect menu_combo_button_rect(const MenuComboLayout& l, double x_pct, double y_pct, int img_w, int img_h) {
  const int cx = l.area.x + static_cast<int>(std::trunc(x_pct * l.pct));
  const int cy = l.area.y + static_cast<int>(std::trunc(y_pct * l.pct));
  return SDL_Rect{static_cast<int>(std::trunc(cx - img_w * 0.5)), static_cast<int>(std::trunc(cy - img_h * 0.5)), img_w,
                  img_h};
}

int menu_combo_tab_width(int label_w) { return std::max(60, label_w + 20); }

bool _menu_combo_hit_test(const SDL_Rect& r, const std::string& ctrl_type, const std::string& btn_name, int x, int y) {
  if (menu_combo_is_round(ctrl_type, btn_name)) {
    // r.w / 2 and r.h / 2 are integer divisions done before conversion to double. The circle is
    // inscribed in the shorter side, with a radius of at least 1, and points on its edge count as
    // hits.
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    const double radius = std::max(1.0, std::min(r.w, r.h) * 0.5);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
  }
  return rect_contains(r, x, y);
}

// The cache is keyed by relative path and owns every surface it returns. Only successful loads are
// stored, so a missing file is looked up again on every call.
SDL_Surface* _load_button_image(UiContext& ui, const std::string& rel_path) {
  auto& cache = ui.combo_button_images;
  if (auto it = cache.find(rel_path); it != cache.end()) return it->second.get();
  const std::string full = resource_path(rel_path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec)) return nullptr;
  SurfacePtr loaded(IMG_Load(full.c_str()));
  // Images wider or taller than 16384 pixels are refused like unreadable ones.
  if (!loaded || loaded->w > 16384 || loaded->h > 16384) return nullptr;
  // Conversion to ARGB8888 with blend mode set makes the picture's alpha take effect when it is
  // blitted.
  SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!converted) return nullptr;
  SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_BLEND);
  SDL_Surface* out = converted.get();
  cache[rel_path] = std::move(converted);
  return out;
}

void _open_menu_combo_modal(UiContext& ui) {
  // The shared pointer is copied under the lock, so the combination can be read after the lock is
  // released.
  const std::shared_ptr<const MenuCombo> combo = ui._shared.with_lock([](SharedState& s) { return s.menu_combo; });
  if (!combo || combo->empty()) return;
  Json draft = Json::object();
  Json tab_types = Json::array();
  Json labels = Json::object();
  Json available = Json::object();
  // Offered buttons are recorded for every known controller, but only controllers the adapter
  // reported get a draft entry and a tab, and tabs follow menu_combo_controllers' order rather
  // than the adapter's.
  for (const auto& c : menu_combo_controllers()) {
    const std::string key(c.key);
    labels[key] = std::string(c.label);
    Json offered = Json::array();
    for (const auto& b : menu_combo_buttons(key)) offered.push_back(std::string(b.name));
    available[key] = offered;
    auto it = std::find_if(combo->begin(), combo->end(), [&](const auto& e) { return e.first == key; });
    if (it == combo->end()) continue;
    draft[key] = it->second;
    tab_types.push_back(key);
  }
  // When the adapter reported no known controller, no dialog opens.
  if (tab_types.empty()) return;

  // The first tab is the default, overridden by the last controller whose skin type matches the
  // current skin and that has a draft.
  std::string active = tab_types.front().get<std::string>();
  const std::string skin_type = ui._skin ? ui._skin->type : std::string();
  for (const auto& c : menu_combo_controllers())
    if (!skin_type.empty() && c.skin_type == skin_type && draft.contains(std::string(c.key))) active = std::string(c.key);

  Json state{{"draft", draft},
             {"available_buttons", available},
             {"tab_types", tab_types},
             {"tab_labels", labels},
             {"active_ctrl_type", active}};
  ui._open_modal(_make_modal("menu_combo", state, [&ui](ModalState& m) { _draw_menu_combo_modal(ui, m); }));
}

void _draw_menu_combo_modal(UiContext& ui, ModalState& m) {
  const Json draft = m.get("draft", Json::object());
  const Json available = m.get("available_buttons", Json::object());
  const Json tab_types = m.get("tab_types", Json::array());
  const Json tab_labels = m.get("tab_labels", Json::object());
  std::string active = text_or(m.get("active_ctrl_type"), "");
  // An active key that is not among the tabs falls back to the first tab, and the fallback is
  // written back into the state for later frames and actions.
  const bool active_ok = tab_types.is_array() && std::find(tab_types.begin(), tab_types.end(), Json(active)) != tab_types.end();
  if (!active_ok && tab_types.is_array() && !tab_types.empty()) {
    active = text_or(tab_types.front(), "");
    m["active_ctrl_type"] = active;
  }
  std::vector<std::string> offered, selected;
  // Non-string entries in the offered or draft lists become empty names, which match no button and
  // are skipped below.
  if (available.is_object() && available.contains(active) && available[active].is_array())
    for (const auto& b : available[active]) offered.push_back(text_or(b, ""));
  if (draft.is_object() && draft.contains(active) && draft[active].is_array())
    for (const auto& b : draft[active]) selected.push_back(text_or(b, ""));

  ModalFrame f = begin_modal_frame(ui, m, 420, 420, 270, 270, "Menu Button Combo");
  const MenuComboLayout l = menu_combo_layout(f.panel_w, f.panel_h);

  // Tabs run left to right from x 16, with 6 pixels between them; a tab is at least 60 wide.
  int x = 16;
  for (const auto& tv : tab_types) {
    const std::string key = text_or(tv, "");
    // A tab without a label shows its key.
    const std::string label = tab_labels.is_object() ? text_or(tab_labels.value(key, Json()), key) : key;
    const int w = menu_combo_tab_width(text_size(ui._mb_font, label).first);
    f.ui->emplace<TabWidget>(SDL_Rect{x, l.tab_y, w, 26}, label, key == active, WidgetAction{"menu_combo_tab_switch", key});
    x += w + 6;
  }

  // Buttons are drawn in the order of the offered list; a name missing from the table, or whose
  // picture cannot be loaded, is silently left out.
  for (const auto& name : offered) {
    const ComboButton* pos = nullptr;
    for (const auto& b : menu_combo_buttons(active))
      if (b.name == name) pos = &b;
    if (!pos) continue;
    SDL_Surface* img = _load_button_image(ui, _get_button_image_path(active, name));
    if (!img) continue;
    const SDL_Rect r = menu_combo_button_rect(l, pos->x, pos->y, img->w, img->h);
    const bool is_sel = std::find(selected.begin(), selected.end(), name) != selected.end();
    // The hit-test function is passed along so that round buttons only react inside their circle.
    f.ui->emplace<ImageButtonWidget>(r, img, is_sel, active, name, &_menu_combo_hit_test,
                                     WidgetAction{"menu_combo_btn_toggle", Json::array({active, name})});
  }

  // Cancel ends 16 pixels from the right edge and Save ends 16 pixels left of Cancel. With panel
  // 420, cancel_w 80 and save_w 140, Cancel starts at 324 and Save at 168.
  const int cancel_w = text_size(ui._mb_font, "Cancel").first + 32;
  const int save_w = text_size(ui._mb_font, "Save To Device").first + 32;
  f.ui->emplace<ButtonWidget>(SDL_Rect{f.panel_w - save_w - cancel_w - 16 - 16, l.btn_row_y, save_w, 26},
                              "Save To Device", SAVE_NORMAL, SAVE_HOVER, SAVE_TEXT, Rgb{65, 65, 65}, true,
                              WidgetAction{"menu_combo_save"});
  f.ui->emplace<ButtonWidget>(SDL_Rect{f.panel_w - cancel_w - 16, l.btn_row_y, cancel_w, 26}, "Cancel",
                              CANCEL_NORMAL, CANCEL_HOVER, CANCEL_TEXT, Rgb{65, 65, 65}, true,
                              WidgetAction{"menu_combo_cancel"});
  end_modal_frame(ui, m, f);
}

}  // namespace tavrel
