// The skin picker. Sections: layout and selection rules; opener and tab fill; drawing;
// wheel; clicks (skin rows, background rows, swatch and reset box).

#include "ui/dialogs/skin_dialog.h"

#include <SDL.h>

#include <algorithm>
#include <any>
#include <cmath>

#include "app/shared_state.h"
#include "render/text.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

constexpr Rgb ITEM_SELECTED{70, 110, 180};  // MB_COL_ITEM_HOV
constexpr Rgb ITEM_HOVER{60, 60, 60};
constexpr Rgb TEXT_COL{220, 220, 220};      // MB_COL_TEXT
constexpr Rgb TEXT_DIS{100, 100, 100};      // MB_COL_TEXT_DIS
constexpr Rgb AUTHOR_COL{140, 152, 172};
constexpr Rgb DIVIDER{80, 80, 80};
constexpr Rgb SWATCH_OUTLINE{145, 145, 145};
constexpr Rgb RESET_FILL{132, 56, 56}, RESET_OUTLINE{214, 120, 120}, RESET_CROSS{245, 220, 220};
constexpr Rgb OK_NORMAL{58, 58, 76}, OK_HOVER{80, 80, 100}, OK_TEXT{200, 200, 215};

// This is the tab order on screen. It is also the only set of types the opener accepts; any other
// type falls back to nes.
const char* const TAB_TYPES[] = {"nes", "snes", "n64", "gamecube", "classiccontroller"};
const Json TAB_LABELS = {{"nes", "NES"},
                         {"snes", "SNES"},
                         {"n64", "N64"},
                         {"gamecube", "GameCube"},
                         {"classiccontroller", "Wii Classic"}};

// These keys in m.objects hold the tab's skin list and the selected skin as std::any, because they
// are shared pointers that JSON cannot carry.
constexpr const char* OBJ_SKINS = "skins";
constexpr const char* OBJ_SEL = "sel_skin";

bool is_tab_type(const std::string& t) {
  return std::any_of(std::begin(TAB_TYPES), std::end(TAB_TYPES), [&](const char* x) { return t == x; });
}

std::string text_or(const Json& v, const std::string& def) { return v.is_string() ? v.get<std::string>() : def; }

// Accepts only a three-element array whose elements json_integer reads as integers. Anything else
// gives nullopt.
std::optional<std::array<long long, 3>> triple(const SettingsValue& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  std::array<long long, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto p = json_integer(v[i]);
    if (!p) return std::nullopt;
    out[i] = *p;
  }
  return out;
}

Rgb own_colour(const Background& bg) { return Rgb{bg.color.r, bg.color.g, bg.color.b}; }
Json rgb_json(const Rgb& c) { return Json::array({c[0], c[1], c[2]}); }

// Removes the stored window size of a skin and background under both key forms; writes
// the file only when one was there.
void forget_window_size(UiContext& ui, const Skin& skin, const Background& bg) {
  const std::string keys[] = {background_setting_key(skin, bg), legacy_background_key(skin, bg)};
  ui._settings.update("skin_window_sizes", [&](SettingsValue& sizes) {
    if (!sizes.is_object()) return false;
    bool removed = false;
    for (const auto& k : keys)
      for (const auto& form : {k, _canon_skin_combo_key(k)}) removed |= sizes.erase(form) > 0;
    return removed;
  });
}

// True when the snapshot shows the port closed or _snap_connected false. In that case a pick from
// any tab is applied at once.
bool idle(const UiContext& ui) { return !ui._snap_port_open || !ui._snap_connected; }

// The tab's list is a copy of the catalogue's skins taken when the tab was filled. A skin
// that left the catalogue since (dropped because its files changed, or replaced by a
// reload) is offered no longer: the list is taken again, and the selection and the
// double-click memory, which point into the old list, with it. Whether it was taken again.
bool follow_catalogue(UiContext& ui, ModalState& m) {
  const SkinList& catalogue = ui._all_skins;
  const auto in_catalogue = [&catalogue](const std::shared_ptr<Skin>& s) {
    return std::find(catalogue.begin(), catalogue.end(), s) != catalogue.end();
  };
  const SkinList listed = skin_modal_skins(m);
  // Skins are compared by pointer. A reloaded skin with the same folder is a new pointer, so it
  // counts as gone and the list is rebuilt.
  if (std::all_of(listed.begin(), listed.end(), in_catalogue)) return false;
  const std::string ctrl_type = text_or(m.get("ctrl_type"), "");
  SkinList skins = skins_for_type(catalogue, ctrl_type);
  std::shared_ptr<Skin> sel = skin_modal_selected(m);
  // The old selection is kept only while its pointer is still in the catalogue. Otherwise the
  // opening rule picks a new one.
  if (!sel || !in_catalogue(sel))
    sel = skin_modal_initial_selection(skins, ui._settings.get_text("skin_" + ctrl_type), ui._skin, ctrl_type);
  m.objects[OBJ_SEL] = sel;
  m.objects[OBJ_SKINS] = std::move(skins);
  // The remembered column and row are cleared so a click on the rebuilt list cannot pair with one
  // on the old list. _dbl_last_ms is left as it is.
  m["_dbl_last_col"] = -1;
  m["_dbl_last_idx"] = -1;
  return true;
}

void fill_text(UiContext& ui, SDL_Surface* panel, const std::string& text, const Rgb& col, int x, int y) {
  if (auto s = render_text(ui._mb_font, text, col)) blit_at(s.get(), panel, x, y);
}

}  // namespace

// ---------------------------------------------------------------- layout and rules

SkinPickerLayout skin_picker_layout(int panel_w, int panel_h) {
  SkinPickerLayout l;
  // Two equal columns. The list band ends 34 above the bottom, leaving the OK row free, and its
  // height never goes below 0.
  l.col_w = panel_w / 2;
  l.col_h = std::max(0, panel_h - l.list_top - 34);
  return l;
}

// A tab is the label plus 10 on each side, but never narrower than 68.
int skin_tab_width(int label_w) { return std::max(68, label_w + 20); }

int skin_max_scroll(std::size_t rows, int col_h) {
  // The last row can scroll up to the bottom of the band and no further. A list that fits in the
  // band gives 0, so it cannot scroll.
  return std::max(0, static_cast<int>(rows) * SKIN_ITEM_H - col_h);
}

std::optional<int> skin_row_top(int i, int scroll, const SkinPickerLayout& l) {
  const int y = l.list_top + i * l.item_h - scroll;
  // Only rows wholly inside the band get a position. A row cut by either edge is not drawn at all.
  if (y < l.list_top || y > l.list_top + l.col_h - l.item_h) return std::nullopt;
  return y;
}

std::optional<int> skin_row_at(int ry, int scroll, const SkinPickerLayout& l) {
  // Only clicks on the list band pick a row: a click above or below it (title, tabs, the
  // OK button's row) would otherwise land on a row that is not drawn.
  if (l.item_h <= 0 || ry < l.list_top || ry >= l.list_top + l.col_h) return std::nullopt;
  const int num = ry - l.list_top + scroll;
  // This is floor division that rounds negative numerators down as well: num=-1 with item_h=20
  // gives -1, not 0, so the check below refuses it.
  const int i = num >= 0 ? num / l.item_h : -((-num + l.item_h - 1) / l.item_h);
  if (i < 0) return std::nullopt;
  return i;
}

std::pair<SDL_Rect, SDL_Rect> skin_swatch_rects(const SDL_Rect& r) {
  // The swatch is 18 wide, starting 35 from the row's right end, and its height is the row height
  // minus 4 but at least 10 (14 for an 18-high row). The 14-square reset box sits 4 to its right.
  const int sh = std::max(10, r.h - 4);
  const SDL_Rect s{r.x + r.w - 35, r.y + 2, 18, sh};
  const SDL_Rect x{s.x + s.w + 4, r.y + 2, 14, 14};
  return {s, x};
}

std::optional<std::string> skin_author_text(const TextWidthFn& width, const std::string& author, int space) {
  // With no room, no text is shown.
  if (space <= 0) return std::nullopt;
  std::string text = "By: " + author;
  if (width(text) <= space) return text;
  std::string a = author;
  // One UTF-8 character is dropped at a time and an ellipsis added until the text fits. If even
  // "By: ..." is too wide, nothing is shown.
  while (!a.empty()) {
    a = utf8_drop_last(a);
    text = "By: " + a + "...";
    if (width(text) <= space) return text;
  }
  return std::nullopt;
}

std::optional<Rgb> swatch_colour(const SettingsValue& stored) {
  const auto t = triple(stored);
  if (!t) return std::nullopt;
  Rgb out{};
  // Each channel is clamped to 0..255, so a stored value out of range still gives a colour that
  // can be drawn.
  for (std::size_t i = 0; i < 3; ++i) out[i] = static_cast<int>(std::clamp<long long>((*t)[i], 0, 255));
  return out;
}

Rgb bg_start_colour(const SettingsValue& colour_map, const std::string& key, const std::string& legacy_key,
                    const Rgb& def) {
  if (!colour_map.is_object()) return def;
  auto it = colour_map.find(key);
  // The current key wins, and the legacy rel_dir:rel_image key is the fallback. A missing or
  // malformed entry gives def.
  if (it == colour_map.end()) it = colour_map.find(legacy_key);
  if (it == colour_map.end()) return def;
  const auto t = triple(*it);
  if (!t) return def;
  // Stored colours are clamped when written; what is read back fits an int.
  return Rgb{static_cast<int>((*t)[0]), static_cast<int>((*t)[1]), static_cast<int>((*t)[2])};
}

std::string legacy_background_key(const Skin& skin, const Background& bg) { return skin.rel_dir + ":" + bg.rel_image; }

std::shared_ptr<Skin> skin_modal_initial_selection(const SkinList& skins, const std::string& saved_folder,
                                                   const std::shared_ptr<Skin>& on_show, const std::string& ctrl_type) {
  // Order of preference: the folder saved for this type, then the shown skin if it is of this
  // type, then the first skin. The result is nullptr only for an empty list.
  if (!saved_folder.empty())
    if (auto s = find_skin(skins, saved_folder)) return s;
  if (on_show && on_show->type == ctrl_type && !skins.empty()) return on_show;
  if (!skins.empty()) return skins.front();
  return nullptr;
}

SkinList skin_modal_skins(const ModalState& m) {
  auto it = m.objects.find(OBJ_SKINS);
  if (it == m.objects.end()) return {};
  // The pointer form of std::any_cast returns null when the stored type differs, so a wrong type
  // yields an empty list instead of throwing.
  const auto* v = std::any_cast<SkinList>(&it->second);
  return v ? *v : SkinList{};
}

std::shared_ptr<Skin> skin_modal_selected(const ModalState& m) {
  auto it = m.objects.find(OBJ_SEL);
  if (it == m.objects.end()) return nullptr;
  const auto* v = std::any_cast<std::shared_ptr<Skin>>(&it->second);
  return v ? *v : nullptr;
}

// ---------------------------------------------------------------- opening

void _open_skin_modal(UiContext& ui, std::optional<std::string> ctrl_type) {
  // With no type given, the shown skin's type is used, then nes. A type outside the tabs also
  // becomes nes.
  std::string active = ctrl_type.value_or(ui._skin ? ui._skin->type : std::string("nes"));
  if (!is_tab_type(active)) active = "nes";
  Json tab_types = Json::array();
  for (const char* t : TAB_TYPES) tab_types.push_back(t);
  Json state{{"tab_types", tab_types}, {"tab_labels", TAB_LABELS}};

  // The tab refill is installed on ui as a hook holding ui by reference, so code outside this file
  // can refill the state.
  ui.modal_hooks.set_skin_modal_type = [&ui](ModalState& m, const std::string& t) { _set_skin_modal_type(ui, m, t); };
  auto modal = _make_modal(
      "skin", state, [&ui](ModalState& m) { _draw_skin_modal(ui, m); },
      [&ui](ModalState& m, int x, int y) { return _modal_click_skin(ui, m, x, y); },
      [&ui](ModalState& m, const SDL_Event& ev, int x, int y) { return _modal_scroll_skin(ui, m, ev, x, y); }, true);
  // The first tab's list and selection are filled into the new state before the dialog is opened.
  _set_skin_modal_type(ui, *modal->state, active);
  ui._open_modal(modal);
}

void _set_skin_modal_type(UiContext& ui, ModalState& m, const std::string& ctrl_type) {
  SkinList skins = skins_for_type(ui._all_skins, ctrl_type);
  m["ctrl_type"] = ctrl_type;
  const std::string saved = ui._settings.get_text("skin_" + ctrl_type);
  m.objects[OBJ_SEL] = skin_modal_initial_selection(skins, saved, ui._skin, ctrl_type);
  m.objects[OBJ_SKINS] = std::move(skins);
  // A tab switch resets both scrolls and the double-click memory, because the old indices pointed
  // into the previous list.
  m["scroll_s"] = 0;
  m["scroll_b"] = 0;
  m["_dbl_last_ms"] = 0;
  m["_dbl_last_col"] = -1;
  m["_dbl_last_idx"] = -1;
}

// ---------------------------------------------------------------- drawing

void _draw_skin_modal(UiContext& ui, ModalState& m) {
  // The list is checked against the catalogue before drawing, so a skin that left the catalogue is
  // never drawn.
  follow_catalogue(ui, m);
  ModalFrame f = begin_modal_frame(ui, m, 600, 720, 400, 600, "Select Skin");
  const TextWidthFn width = font_text_width(ui._mb_font);

  int hover_x = 0, hover_y = 0;
  if (f.target_w > 0 && f.target_h > 0) {
    // The pointer is mapped from window pixels to panel design pixels by the ratio of panel size
    // to target size. For example, a 600 panel shown 1200 wide halves x. A zero target leaves
    // hover at 0,0.
    hover_x = static_cast<int>((f.mx_g - f.px) * static_cast<double>(f.panel_w) / f.target_w);
    hover_y = static_cast<int>((f.my_g - f.py) * static_cast<double>(f.panel_h) / f.target_h);
  }

  // Tabs.
  const Json tab_types = m.get("tab_types", Json::array());
  const Json tab_labels = m.get("tab_labels", Json::object());
  const std::string ctrl_type = text_or(m.get("ctrl_type"), "");
  int x = SKIN_TAB_X;
  for (const auto& tv : tab_types) {
    const std::string t = text_or(tv, "");
    // The label comes from tab_labels and falls back to the type string itself.
    const std::string label = tab_labels.is_object() ? text_or(tab_labels.value(t, Json()), t) : t;
    const int w = skin_tab_width(width(label));
    f.ui->emplace<TabWidget>(SDL_Rect{x, SKIN_TAB_Y, w, SKIN_TAB_H}, label, t == ctrl_type,
                             WidgetAction{"skin_tab_switch", t});
    x += w + SKIN_TAB_GAP;
  }

  // Author, right-aligned in the tab row.
  const SkinList skins = skin_modal_skins(m);
  const std::shared_ptr<Skin> sel = skin_modal_selected(m);
  if (sel && !sel->author.empty()) {
    // The author text gets the room to the right of the last tab, minus 16, and is drawn
    // right-aligned 10 from the panel edge.
    if (auto text = skin_author_text(width, sel->author, f.panel_w - x - 16)) {
      if (auto s = render_text(ui._mb_font, *text, AUTHOR_COL))
        blit_at(s.get(), f.panel, f.panel_w - 10 - s->w, SKIN_TAB_Y + (SKIN_TAB_H - s->h) / 2);
    }
  }

  // Layout and scroll clamps.
  const SkinPickerLayout l = skin_picker_layout(f.panel_w, f.panel_h);
  const std::size_t n_bgs = sel ? sel->backgrounds.size() : 0;
  // The stored scrolls are clamped to the current list sizes and written back. This keeps the
  // wheel and click handlers in range after a list shrinks.
  const int scroll_s = std::clamp(static_cast<int>(json_int(m.get("scroll_s", 0), 0)), 0, skin_max_scroll(skins.size(), l.col_h));
  const int scroll_b = std::clamp(static_cast<int>(json_int(m.get("scroll_b", 0), 0)), 0, skin_max_scroll(n_bgs, l.col_h));
  m["scroll_s"] = scroll_s;
  m["scroll_b"] = scroll_b;

  // Skins column.
  if (skins.empty()) {
    fill_text(ui, f.panel, "No skins found", TEXT_DIS, 8, l.list_top + 4);
  } else {
    for (std::size_t i = 0; i < skins.size(); ++i) {
      const auto y = skin_row_top(static_cast<int>(i), scroll_s, l);
      if (!y) continue;
      // The highlight box is one pixel above the text, 18 high and 5 in from each column edge.
      const SDL_Rect row{5, *y - 1, l.col_w - 10, 18};
      // The selection is matched by pointer, and its highlight outranks hover.
      if (skins[i] == sel)
        fill_rect(f.panel, row, rgba(ITEM_SELECTED));
      else if (rect_contains(row, hover_x, hover_y))
        fill_rect(f.panel, row, rgba(ITEM_HOVER));
      fill_text(ui, f.panel, skins[i]->name, TEXT_COL, 8, *y);
    }
  }
  draw_line(f.panel, l.col_w, l.list_top, l.col_w, l.list_top + l.col_h, rgba(DIVIDER), 1);

  // Backgrounds column.
  Json swatches = Json::array();
  if (!sel) {
    fill_text(ui, f.panel, "No backgrounds", TEXT_DIS, l.col_w + 8, l.list_top + 4);
  } else {
    // The highlighted background is matched by address against the elements of sel->backgrounds,
    // not by value.
    const Background& current = preferred_background(*sel, ui._skin_backgrounds_map());
    const SettingsValue colours = ui._settings.get("skin_bg_colors", SettingsValue::object());
    for (std::size_t i = 0; i < sel->backgrounds.size(); ++i) {
      const Background& bg = sel->backgrounds[i];
      const auto y = skin_row_top(static_cast<int>(i), scroll_b, l);
      if (!y) continue;
      const SDL_Rect row{l.col_w + 5, *y - 1, l.col_w - 10, 18};
      if (&bg == &current)
        fill_rect(f.panel, row, rgba(ITEM_SELECTED));
      else if (rect_contains(row, hover_x, hover_y))
        fill_rect(f.panel, row, rgba(ITEM_HOVER));
      int label_w = row.w - 6;
      // Only a background with transparency gets a colour swatch, which takes 35 pixels from the
      // label.
      if (bg.has_transparency) {
        label_w -= 35;
        const auto [sw, xr] = skin_swatch_rects(row);
        const std::string key = background_setting_key(*sel, bg);
        const Rgb def = own_colour(bg);
        std::optional<Rgb> stored;
        if (colours.is_object())
          if (auto it = colours.find(key); it != colours.end()) stored = swatch_colour(*it);
        const Rgb shown = stored.value_or(def);
        // The reset box appears only when the colour shown differs from the background's own
        // colour.
        const bool reset = shown != def;
        draw_rounded_rect(f.panel, sw, rgba(shown), 2, 0);
        draw_rounded_rect(f.panel, sw, rgba(SWATCH_OUTLINE), 2, 1);
        if (reset) {
          draw_rounded_rect(f.panel, xr, rgba(RESET_FILL), 2, 0);
          draw_rounded_rect(f.panel, xr, rgba(RESET_OUTLINE), 2, 1);
          const int right = xr.x + xr.w, bottom = xr.y + xr.h;
          draw_line(f.panel, xr.x + 3, xr.y + 3, right - 4, bottom - 4, rgba(RESET_CROSS), 2);
          draw_line(f.panel, xr.x + 3, bottom - 4, right - 4, xr.y + 3, rgba(RESET_CROSS), 2);
        }
        // Each drawn swatch's index, key, default and rects are stored for the click handler,
        // which reads this list instead of laying the panel out again. Rows scrolled out of view
        // are not in it.
        swatches.push_back(Json{{"idx", i},
                                {"combo_key", key},
                                {"default_rgb", rgb_json(def)},
                                {"swatch_rect", rect_json(sw)},
                                {"reset_rect", reset ? rect_json(xr) : Json()}});
      }
      fill_text(ui, f.panel, ellipsize_text(width, bg.name, label_w), TEXT_COL, l.col_w + 8, *y);
    }
  }
  // The list is replaced on every frame, so it always matches what was last drawn.
  m["_bg_color_btn_rects"] = swatches;

  const int ok_w = width("OK") + 32;
  f.ui->emplace<ButtonWidget>(SDL_Rect{f.panel_w - ok_w - 8, f.panel_h - 26 - 8, ok_w, 26}, "OK", OK_NORMAL, OK_HOVER,
                              OK_TEXT, Rgb{65, 65, 65}, true, WidgetAction{"close_modal"});
  end_modal_frame(ui, m, f);

  // The layout is saved after drawing so the wheel and click handlers, which never see the panel
  // size, use the same geometry.
  m["col_w"] = l.col_w;
  m["item_h"] = l.item_h;
  m["list_top"] = l.list_top;
  m["col_h"] = l.col_h;
}

// ---------------------------------------------------------------- wheel

bool _modal_scroll_skin(UiContext& ui, ModalState& m, const SDL_Event& event, int mx_g, int my_g) {
  const auto local = _modal_local_from_gui(m, mx_g, my_g);
  // When the pointer does not map into the panel, the wheel event is left unhandled.
  if (!local) return false;
  follow_catalogue(ui, m);
  const int col_h = static_cast<int>(json_int(m.get("col_h", 0), 0));
  const int col_w = static_cast<int>(json_int(m.get("col_w", 0), 0));
  const auto sel = skin_modal_selected(m);
  const int notches = wheel_steps(event);
  // The column is chosen by the pointer's x against the saved column width. Before the first draw
  // col_w is 0, so every position counts as the backgrounds column.
  const bool skins_col = local->first < col_w;
  const int max_scroll =
      skins_col ? skin_max_scroll(skin_modal_skins(m).size(), col_h) : skin_max_scroll(sel ? sel->backgrounds.size() : 0, col_h);
  const char* key = skins_col ? "scroll_s" : "scroll_b";
  const int cur = static_cast<int>(json_int(m.get(key, 0), 0));
  // Each step moves one row, and a positive step count lowers the scroll. The result is clamped to
  // 0..max_scroll.
  m[key] = std::max(0, std::min(max_scroll, cur - notches * SKIN_ITEM_H));
  return true;
}

// ---------------------------------------------------------------- clicks

bool _modal_click_skin(UiContext& ui, ModalState& m, int mx_g, int my_g) {
  const auto local = _modal_local_from_gui(m, mx_g, my_g);
  if (!local) return false;
  // Every click inside the panel is consumed, even one that hits nothing.
  _handle_skin_modal_click(ui, m, local->first, local->second, ui.ticks_ms());
  return true;
}

namespace {

// Steps 6-7 and 21-22: is this a double click, and remember this click.
bool note_row_click(ModalState& m, int col, int idx, std::uint32_t now_ms) {
  const long long last = json_int(m.get("_dbl_last_ms", 0), 0);
  // A double click needs the same column and row within SKIN_DBL_CLICK_MS of the previous click.
  // The subtraction is done in long long. Every click is then remembered as the new previous one.
  const bool dbl = static_cast<long long>(now_ms) - last < SKIN_DBL_CLICK_MS &&
                   json_int(m.get("_dbl_last_col", -1), -1) == col && json_int(m.get("_dbl_last_idx", -1), -1) == idx;
  m["_dbl_last_ms"] = now_ms;
  m["_dbl_last_col"] = col;
  m["_dbl_last_idx"] = idx;
  return dbl;
}

}  // namespace

void _handle_skin_modal_click(UiContext& ui, ModalState& m, int rx, int ry, std::uint32_t now_ms) {
  SkinPickerLayout l;
  // The geometry comes from what the last draw saved. Before any draw, the header defaults and 0
  // are used.
  l.item_h = static_cast<int>(json_int(m.get("item_h", SKIN_ITEM_H), SKIN_ITEM_H));
  l.col_w = static_cast<int>(json_int(m.get("col_w", 0), 0));
  l.list_top = static_cast<int>(json_int(m.get("list_top", SKIN_LIST_TOP), SKIN_LIST_TOP));
  l.col_h = static_cast<int>(json_int(m.get("col_h", 0), 0));
  // A click on a list that is no longer offered was aimed at what the window no longer shows.
  if (follow_catalogue(ui, m)) return;
  const SkinList skins = skin_modal_skins(m);
  if (skins.empty()) return;
  const std::string tab_type = text_or(m.get("ctrl_type"), "");

  // The left column holds the skin rows.
  if (rx < l.col_w) {
    const auto i = skin_row_at(ry, static_cast<int>(json_int(m.get("scroll_s", 0), 0)), l);
    // A row past the end of the list, or a click outside the band, does nothing.
    if (!i || *i >= static_cast<int>(skins.size())) return;
    const bool dbl = note_row_click(m, 0, *i, now_ms);
    const std::shared_ptr<Skin> skin = skins[static_cast<std::size_t>(*i)];
    m.objects[OBJ_SEL] = skin;
    // A newly picked skin shows its background list from the top.
    m["scroll_b"] = 0;
    const Background& bg = preferred_background(*skin, ui._skin_backgrounds_map());
    // The stored window size for this skin and its preferred background is dropped before anything
    // is applied.
    forget_window_size(ui, *skin, bg);
    // The skin is applied only when this tab matches the last controller type, or when idle.
    // Otherwise only the per-type choice is saved.
    if (ui._last_ctrl_type == tab_type || idle(ui)) {
      ui._apply_skin(skin, &bg);
      ui._skin_picked_for_type(skin->type);
      ui._settings.set_no_save("last_controller_type", skin->type);
    }
    // The values are staged with set_no_save and written together in one save.
    ui._settings.set_no_save("skin_" + skin->type, skin->rel_dir);
    ui._settings.save();
    // A double click closes the picker after the pick has taken effect.
    if (dbl) ui._close_modal();
    return;
  }

  const std::shared_ptr<Skin> sel = skin_modal_selected(m);
  const std::size_t n_bgs = sel ? sel->backgrounds.size() : 0;
  // This is read once under the lock. While the colour dialog is open, swatch and reset clicks are
  // swallowed.
  const bool picker_open = ui._shared.with_lock([](SharedState& s) { return s.skin_bg_color_dialog_open; });
  const Json swatches = m.get("_bg_color_btn_rects", Json::array());
  if (swatches.is_array()) {
    for (const auto& e : swatches) {
      if (!e.is_object()) continue;
      const long long idx = json_int(e.value("idx", Json()), -1);
      // idx is checked against the current selection's size, so a stale rect cannot index past its
      // backgrounds.
      const bool idx_ok = idx >= 0 && idx < static_cast<long long>(n_bgs);
      const std::string key = text_or(e.value("combo_key", Json()), "");
      // A missing default reads as black.
      const Json def = e.value("default_rgb", Json::array({0, 0, 0}));
      const auto sw = json_rect(e.value("swatch_rect", Json()));
      if (sw && rect_contains(*sw, rx, ry) && idx_ok) {
        if (picker_open) return;
        const Background& bg = sel->backgrounds[static_cast<std::size_t>(idx)];
        const Rgb def_rgb{static_cast<int>(json_int(def.at(0), 0)), static_cast<int>(json_int(def.at(1), 0)),
                          static_cast<int>(json_int(def.at(2), 0))};
        const Rgb start = bg_start_colour(ui._settings.get("skin_bg_colors", SettingsValue::object()), key,
                                          legacy_background_key(*sel, bg), def_rgb);
        // The flag is set before the request is queued, so further swatch clicks return early
        // until it is cleared.
        ui._shared.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = true; });
        // The request carries the key, the starting colour and the default. It goes through the UI
        // queue and is not handled here.
        ui._ui_q.put(UiEvent{"pick_skin_bg_color", Json::array({key, rgb_json(start), def})});
        return;
      }
      const auto xr = json_rect(e.value("reset_rect", Json()));
      if (xr && rect_contains(*xr, rx, ry) && idx_ok) {
        if (picker_open) return;
        // The reset request carries only the key.
        ui._ui_q.put(UiEvent{"reset_skin_bg_color", Json::array({key})});
        return;
      }
    }
  }

  // Any other click in the right column picks a background row.
  if (!sel) return;
  const auto i = skin_row_at(ry, static_cast<int>(json_int(m.get("scroll_b", 0), 0)), l);
  if (!i || *i >= static_cast<int>(n_bgs)) return;
  const bool dbl = note_row_click(m, 1, *i, now_ms);
  const Background& bg = sel->backgrounds[static_cast<std::size_t>(*i)];
  forget_window_size(ui, *sel, bg);
  // Backgrounds follow the same apply rule as skins. The choice is stored under the skin's folder
  // even when it is not applied.
  if (ui._last_ctrl_type == tab_type || idle(ui)) ui._apply_skin(sel, &bg);
  ui._settings.update("skin_backgrounds", [&](SettingsValue& map) {
    // A value that is not an object is replaced, dropping whatever was there.
    if (!map.is_object()) map = SettingsValue::object();
    map[sel->rel_dir] = bg.identity;
    return true;
  });
  if (dbl) ui._close_modal();
}

}  // namespace tavrel
