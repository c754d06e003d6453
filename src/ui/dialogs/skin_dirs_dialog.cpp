// The skin search directories dialog: layout, opener, drawing, row clicks, wheel.

#include "ui/dialogs/skin_dirs_dialog.h"

#include <algorithm>

#include "app/settings.h"
#include "render/text.h"
#include "ui/dialogs/dialog_text.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

constexpr Rgb LIST_FILL{30, 30, 30}, LIST_BORDER{85, 85, 85};
constexpr Rgb ROW_SELECTED{70, 110, 180}, ROW_HOVER{60, 60, 60};
constexpr Rgb TEXT_COL{220, 220, 220}, TEXT_DIS{100, 100, 100};
constexpr Rgb BTN_NORMAL{70, 110, 180}, BTN_HOVER{100, 140, 210};

}  // namespace

// Lays the list out in a column 150 px narrower than the panel, with the button column 12 px to
// its right and 12 px from the panel's right edge; for example, W=400 gives list_w 250, btn_x 274
// and btn_w 114. Add, Edit, Remove and Show in Files sit 36 px apart from the list's top, and OK
// is pinned 12 px above the panel's bottom.
SkinDirsLayout skin_dirs_layout(int W, int H) {
  SkinDirsLayout l;
  l.list_y = _TITLE_H + 12;
  l.list_w = W - 150;
  l.btn_x = l.list_x + l.list_w + 12;
  l.btn_w = W - l.btn_x - 12;
  l.add = SDL_Rect{l.btn_x, l.list_y, l.btn_w, 28};
  l.edit = SDL_Rect{l.btn_x, l.list_y + 36, l.btn_w, 28};
  l.remove = SDL_Rect{l.btn_x, l.list_y + 72, l.btn_w, 28};
  l.reveal = SDL_Rect{l.btn_x, l.list_y + 108, l.btn_w, 28};
  l.ok = SDL_Rect{l.btn_x, H - 12 - 28, l.btn_w, 28};
  // The list reaches down to OK's bottom edge but is never shorter than one row, and visible_rows
  // is at least 1, so the draw loop and the scroll limit always have a row to work with. For
  // example, list_h 250 gives 10 whole rows.
  l.list_h = std::max(SKIN_DIRS_ITEM_H, l.ok.y + l.ok.h - l.list_y);
  l.list_box = SDL_Rect{l.list_x, l.list_y, l.list_w, l.list_h};
  l.visible_rows = std::max(1, l.list_h / SKIN_DIRS_ITEM_H);
  return l;
}

SDL_Rect skin_dirs_row_rect(const SkinDirsLayout& l, int v) {
  // The x of 16 is fixed and does not follow list_x. The row sits 1 px below the top of its 24 px
  // slot and is 22 px high, which leaves a gap between rows.
  return SDL_Rect{16, l.list_y + SKIN_DIRS_ITEM_H * v + 1, l.list_w - 8, 22};
}

int skin_dirs_max_scroll(std::size_t entries, int visible_rows) {
  // For example, 12 entries with 10 visible rows allow a scroll of 2, and fewer entries than rows
  // allow 0.
  return std::max(0, static_cast<int>(entries) - visible_rows);
}

// The selection arrives as a JSON integer, so it is taken as long long before clamping.
int skin_dirs_normalise_sel(long long sel, std::size_t n) {
  if (n == 0) return -1;
  if (sel < 0) return 0;
  if (sel >= static_cast<long long>(n)) return static_cast<int>(n) - 1;
  return static_cast<int>(sel);
}

// A positive wheel_y scrolls up by lowering the offset. The row count comes from the height it is
// given, so it matches that rectangle rather than the layout. For example, scroll 1, wheel_y -3
// and a maximum of 2 give min(2, 4) = 2.
int skin_dirs_wheel_scroll(int scroll, int wheel_y, std::size_t entries, int list_h) {
  const int rows = std::max(1, list_h / SKIN_DIRS_ITEM_H);
  const int max_scroll = skin_dirs_max_scroll(entries, rows);
  return std::max(0, std::min(max_scroll, scroll - wheel_y));
}

void _open_skin_dirs_modal(UiContext& ui) {
  // The selection starts on the first entry only when the list has entries; otherwise it is -1.
  const bool has_entries = !ui._settings.get_text_list("skins_dirs").empty();
  Json state{{"sel_idx", has_entries ? 0 : -1}, {"scroll", 0}};
  // The callbacks capture ui by reference, so ui must outlive the modal.
  ui._open_modal(_make_modal(
      "skin_dirs", state, [&ui](ModalState& m) { _draw_skin_dirs_modal(ui, m); },
      [&ui](ModalState& m, int x, int y) { return _modal_click_skin_dirs(ui, m, x, y); },
      [&ui](ModalState& m, const SDL_Event& ev, int x, int y) { return _modal_scroll_skin_dirs(ui, m, ev, x, y); },
      false));
}

void _draw_skin_dirs_modal(UiContext& ui, ModalState& m) {
  ModalFrame f = begin_modal_frame(ui, m, 300, 600, 230, 320, "Skin Search Directories");
  // The setting is read again every frame. The selection and scroll are clamped against the
  // current list and written back, so they stay valid after entries are removed.
  const std::vector<std::string> dirs = ui._settings.get_text_list("skins_dirs");
  const int sel = skin_dirs_normalise_sel(json_int(m.get("sel_idx", 0), 0), dirs.size());
  m["sel_idx"] = sel;

  const SkinDirsLayout l = skin_dirs_layout(f.panel_w, f.panel_h);
  const int scroll = std::clamp(static_cast<int>(json_int(m.get("scroll", 0), 0)), 0,
                                skin_dirs_max_scroll(dirs.size(), l.visible_rows));
  m["scroll"] = scroll;

  draw_rounded_rect(f.panel, l.list_box, rgba(LIST_FILL), 4, 0);
  draw_rounded_rect(f.panel, l.list_box, rgba(LIST_BORDER), 4, 1);

  // Maps the pointer from GUI pixels into panel design pixels using the ratio of panel size to
  // target size. It stays at 0,0 when the target has no size, which avoids a division by zero.
  int hover_x = 0, hover_y = 0;
  if (f.target_w > 0 && f.target_h > 0) {
    hover_x = static_cast<int>((f.mx_g - f.px) * static_cast<double>(f.panel_w) / f.target_w);
    hover_y = static_cast<int>((f.my_g - f.py) * static_cast<double>(f.panel_h) / f.target_h);
  }

  // The hitboxes are rebuilt every draw, one [index, panel-local rect] pair per drawn row, and the
  // click handler reads them.
  Json hitboxes = Json::array();
  if (dirs.empty()) {
    if (auto s = render_text(ui._mb_font, "No search directories configured", TEXT_DIS))
      blit_at(s.get(), f.panel, 20, l.list_y + 5);
  } else {
    SDL_Rect old_clip;
    SDL_GetClipRect(f.panel, &old_clip);
    // Clips to one pixel inside the list border so that rows and text cannot paint over it. The
    // old clip is restored after the loop.
    const SDL_Rect inner{13, l.list_y + 1, std::max(1, l.list_w - 2), std::max(1, l.list_h - 2)};
    SDL_SetClipRect(f.panel, &inner);
    const TextWidthFn width = font_text_width(ui._mb_font);
    for (int v = 0; v < l.visible_rows; ++v) {
      const int idx = scroll + v;
      if (idx >= static_cast<int>(dirs.size())) break;
      const SDL_Rect row = skin_dirs_row_rect(l, v);
      // The selected fill takes priority over the hover fill.
      if (idx == sel)
        draw_rounded_rect(f.panel, row, rgba(ROW_SELECTED), 3, 0);
      else if (rect_contains(row, hover_x, hover_y))
        draw_rounded_rect(f.panel, row, rgba(ROW_HOVER), 3, 0);
      // The text is cut to the row width less 8 px on each side, with at least 8 px kept.
      const std::string text = ellipsize_text(width, dirs[static_cast<std::size_t>(idx)], std::max(8, row.w - 16));
      if (auto s = render_text(ui._mb_font, text, TEXT_COL)) blit_at(s.get(), f.panel, row.x + 8, row.y + (row.h - s->h) / 2);
      hitboxes.push_back(Json::array({idx, rect_json(row)}));
    }
    SDL_SetClipRect(f.panel, &old_clip);
  }

  // Edit, Remove and Show in Files carry the selected index in their action. They are disabled
  // when there is no selection, which includes the empty list where sel is -1.
  const bool has_sel = sel >= 0 && sel < static_cast<int>(dirs.size());
  const Rgb white{255, 255, 255}, dis{65, 65, 65};
  f.ui->emplace<ButtonWidget>(l.add, "Add", BTN_NORMAL, BTN_HOVER, white, dis, true, WidgetAction{"skin_dirs_add"});
  f.ui->emplace<ButtonWidget>(l.edit, "Edit", BTN_NORMAL, BTN_HOVER, white, dis, has_sel,
                              WidgetAction{"skin_dirs_edit", sel});
  f.ui->emplace<ButtonWidget>(l.remove, "Remove", BTN_NORMAL, BTN_HOVER, white, dis, has_sel,
                              WidgetAction{"skin_dirs_remove", sel});
  f.ui->emplace<ButtonWidget>(l.reveal, "Show in Files", BTN_NORMAL, BTN_HOVER, white, dis, has_sel,
                              WidgetAction{"skin_dirs_reveal", sel});
  f.ui->emplace<ButtonWidget>(l.ok, "OK", BTN_NORMAL, BTN_HOVER, white, dis, true, WidgetAction{"close_modal"});
  end_modal_frame(ui, m, f);

  // list_rect is stored in absolute coordinates because the wheel handler tests the raw GUI
  // pointer against it. The row hitboxes stay panel-local because clicks are converted first.
  m["list_rect"] = rect_json(_modal_abs_rect(m, l.list_box));
  m["row_hitboxes"] = hitboxes;
}

bool _modal_click_skin_dirs(UiContext& ui, ModalState& m, int mx_g, int my_g) {
  // Reports the click as handled whether or not it hit a row.
  _handle_skin_dirs_modal_click(ui, m, mx_g, my_g);
  return true;
}

void _handle_skin_dirs_modal_click(UiContext&, ModalState& m, int mx_g, int my_g) {
  const auto local = _modal_local_from_gui(m, mx_g, my_g);
  if (!local) return;
  const Json boxes = m.get("row_hitboxes", Json::array());
  if (!boxes.is_array()) return;
  for (const auto& box : boxes) {
    // Malformed entries are skipped and the first box that contains the point wins. The stored
    // index is normalised again on the next draw.
    if (!box.is_array() || box.size() != 2) continue;
    const auto r = json_rect(box[1]);
    if (r && rect_contains(*r, local->first, local->second)) {
      m["sel_idx"] = box[0];
      return;
    }
  }
}

bool _modal_scroll_skin_dirs(UiContext& ui, ModalState& m, const SDL_Event& event, int mx_g, int my_g) {
  // Answers false outside the list, so the wheel event is left for other handling.
  const auto list = json_rect(m.get("list_rect"));
  if (!list || !rect_contains(*list, mx_g, my_g)) return false;
  // The entry count comes from the setting now, not from the last draw.
  const std::size_t n = ui._settings.get_text_list("skins_dirs").size();
  const int scroll = static_cast<int>(json_int(m.get("scroll", 0), 0));
  m["scroll"] = skin_dirs_wheel_scroll(scroll, wheel_steps(event), n, list->h);
  return true;
}

}  // namespace tavrel
