// The Quick Start Guide: openers, click and key paging, and the per-frame scene.
//
// Map: openers and input; the draw, in the
// order of its steps (scene, menu bar, focus, glow, placement, tail, bubble, mapping back).

#include "ui/dialogs/startup_help_dialog.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/settings.h"
#include "render/text.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/startup_help_pages.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/menu_constants.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

constexpr Rgb ACCENT{245, 205, 90};
constexpr Rgb BG_COL{22, 24, 36};
constexpr Rgb BORDER_COL{88, 92, 128};
constexpr Rgb TITLE_COL{255, 215, 80};
constexpr Rgb BODY_COL{190, 195, 215};
constexpr Rgb STEP_COL{90, 95, 120};
constexpr Rgb SEP_COL{68, 72, 100};
constexpr Rgb BTN_NORM{55, 85, 155};
constexpr Rgb BTN_HOV{80, 115, 195};
constexpr Rgb BTN_DIS{38, 40, 54};
constexpr Rgb BTN_TEXT{200, 210, 235};
constexpr Rgb BTN_DIS_T{65, 70, 90};
constexpr Rgb BTN_SKIP{44, 46, 62};
constexpr Rgb BTN_SKIP_HOV{58, 62, 80};
constexpr Rgb BTN_SKIP_T{130, 135, 160};
constexpr Rgb BTN_DONE{38, 100, 50};
constexpr Rgb BTN_DONE_HOV{50, 130, 65};
constexpr Rgb BTN_DONE_T{170, 230, 170};

// Widens by a on the left and right and by b on the top and bottom; for example, {10,10,20,20}
// grown by 4,3 becomes {6,7,28,26}.
SDL_Rect grow(const SDL_Rect& r, int a, int b) { return SDL_Rect{r.x - a, r.y - b, r.w + 2 * a, r.h + 2 * b}; }

// Gives an empty string when the key is missing or its value is not a string.
std::string text_of(const Json& page, const char* key) {
  auto it = page.find(key);
  return it != page.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An absent rectangle becomes JSON null, so the stored button entries are always present.
Json opt_rect(const std::optional<SDL_Rect>& r) { return r ? rect_json(*r) : Json(nullptr); }

}  // namespace

// ---- Openers and input ----

void _open_startup_help_modal(UiContext& ui) {
  // The guide does not open while a forced firmware offer is showing.
  if (forced_fw_offer_showing(ui)) return;
  // The menu held open at this moment is recorded in the state, or null when there is none.
  const std::optional<int> held = ui.guide_bar.menu_held();
  Json state = {{"idx", 0},
                {"prev_mb_open_idx", held ? Json(*held) : Json(nullptr)},
                {"pages", startup_help_pages()}};
  ui._open_modal(_make_modal(
      "startup_help", state, [&ui](ModalState& m) { _draw_startup_help_modal(ui, m); },
      [&ui](ModalState& m, int x, int y) { return _modal_click_startup_help(ui, m, x, y); }, {}, false));
}

void _open_quick_start_guide(UiContext& ui) {
  // The setting is written before opening, so it is stored even when the opener returns without a
  // dialog.
  ui._settings.set("show_startup_help", true);
  _open_startup_help_modal(ui);
}

bool _modal_click_startup_help(UiContext& ui, ModalState& m, int mx_g, int my_g) {
  // Dismissing is handled here because it needs the UI context. Every other step only changes the
  // state map, and guide_apply_step decides the result.
  GuideStep step = guide_click_step(m.map, mx_g, my_g);
  if (step == GuideStep::dismiss) {
    _dismiss_startup_help(ui);
    return true;
  }
  return guide_apply_step(m.map, step);
}

// ---- The placeholder badge ----

std::optional<SDL_Rect> _draw_fake_device_badge_for_help(UiContext& ui, SDL_Surface* tgt,
                                                         const std::vector<SDL_Rect>& tab_rects, int gui_w) {
  // The badge starts 10 px right of the last tab, or at x 8 with no tabs. Its right bound leaves
  // room for the port, the tab padding and 8 px.
  int left = tab_rects.empty() ? 8 : tab_rects.back().x + tab_rects.back().w + 10;
  int right = gui_w - PORT_W - MB_TAB_PAD_X - 8;
  // With less than 80 px between the two bounds, no badge is drawn.
  if (right - left < 80) return std::nullopt;
  SurfacePtr label = render_text(ui._mb_font, "Device Info", Rgb{210, 220, 235});
  // Without a label the size is 0, so the badge is still drawn at 12 px wide.
  int lw = label ? label->w : 0, lh = label ? label->h : 0;
  int bw = lw + 12, bh = MB_H - 4, x = right - bw;
  SDL_Rect r{x, 2, bw, bh};
  draw_rounded_rect(tgt, r, Rgba{32, 40, 54, 255}, 4, 0);
  draw_rounded_rect(tgt, r, Rgba{58, 74, 98, 255}, 4, 1);
  if (label) blit_at(label.get(), tgt, x + 6, 2 + (bh - lh) / 2);
  return r;
}

// ---- The draw ----

void _draw_startup_help_modal(UiContext& ui, ModalState& m) {
  // Without pages nothing is drawn and no rectangles are stored.
  Json pages = m.get("pages", Json::array());
  if (!pages.is_array() || pages.empty()) return;
  const int n = static_cast<int>(pages.size());
  Json idx_j = m.get("idx", 0);
  // A floating index is truncated, then clamped to 0..n-1 and written back; with n=5, an index of
  // 7 becomes 4 and -2 becomes 0.
  long long idx_raw = idx_j.is_number_integer() ? idx_j.get<long long>()
                      : idx_j.is_number()       ? static_cast<long long>(idx_j.get<double>())
                                                : 0;
  const int idx = static_cast<int>(std::max(0LL, std::min<long long>(n - 1, idx_raw)));
  m["idx"] = idx;
  // A page that is not an object acts as empty: no title, body or focus.
  const Json page = pages[idx].is_object() ? pages[idx] : Json::object();
  const bool last = idx == n - 1;

  TTF_Font* title_font = ui._prog_font;
  TTF_Font* body_font = ui._mb_font;
  const int title_lh = font_line_skip(title_font), lh = font_line_skip(body_font);
  const std::string title_text = text_of(page, "title");
  auto body_lines = _wrap(body_font, text_of(page, "body"), GUIDE_BUBBLE_W - 2 * GUIDE_PAD);
  // An empty body still reserves the height of one line.
  const int bubble_h = guide_bubble_h(title_lh, lh, text_of(page, "body").empty() ? 1 : static_cast<int>(body_lines.size()));

  // Step 5-6: the scene replaces the GUI layer for the length of this draw.
  SDL_Surface* kept_target = ui._gui_target;
  // The scene is drawn at sc.w by sc.h and shrunk by sc.scale only at the end.
  const GuideScene sc = guide_scene(ui._gui_w, ui._gui_h, bubble_h);
  SurfacePtr scene = make_alpha_surface(sc.w, sc.h);
  fill_surface(scene.get(), Rgba{0, 0, 0, 0});
  // The destructor swaps the kept GUI layer back on every exit from this function, including an
  // exception.
  struct Restore {
    UiContext& ui;
    UiView::GuiLayer kept;
    ~Restore() { ui._swap_gui_layer(kept); }
  } restore{ui, ui._swap_gui_layer(UiView::GuiLayer{scene.get(), sc.w, sc.h, sc.scale})};

  // Step 7: the menu bar, with the page's menu held open.
  GuideBar& bar = ui.guide_bar;
  // Either callback may be unset, and then the list is empty.
  std::vector<std::string> tabs = bar.tab_labels ? bar.tab_labels() : std::vector<std::string>{};
  std::vector<SDL_Rect> tab_rects = bar.tab_rects ? bar.tab_rects() : std::vector<SDL_Rect>{};
  // A null menu_tab closes the held menu, and a string opens the tab with that label. An unknown
  // label or any other type leaves the held menu as it is.
  Json tab = page.contains("menu_tab") ? page["menu_tab"] : Json(nullptr);
  if (tab.is_null()) {
    ui.guide_bar.hold_menu(std::nullopt);
  } else if (tab.is_string()) {
    auto it = std::find(tabs.begin(), tabs.end(), tab.get<std::string>());
    if (it != tabs.end()) ui.guide_bar.hold_menu(static_cast<int>(it - tabs.begin()));
  }
  // The bar's drawing answers its parts' rectangles in scene pixels; the input handlers keep
  // answering to the bar on the window, and the page's open menu stays.
  const std::optional<int> page_menu = ui.guide_bar.menu_held();
  const GuideBarShapes drawn = bar.draw ? bar.draw() : GuideBarShapes{};
  const SDL_Rect port_rect = drawn.port_rect;
  const std::optional<SDL_Rect> badge_rect = drawn.badge_rect;
  ui.guide_bar.hold_menu(page_menu);

  // Step 8: the focus.
  const std::string focus = text_of(page, "focus");
  // When the target cannot be found, focus_rect stays empty and the bubble is placed without a
  // target.
  std::optional<SDL_Rect> focus_rect;
  std::vector<SDL_Rect> kept_items;
  if (focus == "port") {
    if (port_rect.w > 0 && port_rect.h > 0) focus_rect = grow(port_rect, 4, 3);
  } else if (focus == "menu") {
    // The menu focus spans from the scene's left edge to 8 px past the last tab, and is MB_H + 2
    // high.
    if (!tab_rects.empty()) focus_rect = SDL_Rect{0, 0, tab_rects.back().x + tab_rects.back().w + 8, MB_H + 2};
  } else if (focus == "device_info") {
    // Uses the badge the bar drew, else a placeholder, which may itself be absent when there is no
    // room.
    std::optional<SDL_Rect> b = badge_rect;
    if (!b) b = _draw_fake_device_badge_for_help(ui, scene.get(), tab_rects, sc.w);
    if (b) focus_rect = grow(*b, 4, 3);
  } else if (focus == "menu_items" || focus == "menu_items_overall") {
    const std::optional<int> menu = ui.guide_bar.menu_held();
    // Needs a held menu whose index is within the tabs and an items callback; only items whose
    // label is in menu_items are kept.
    if (menu && *menu >= 0 && *menu < static_cast<int>(tabs.size()) && bar.items) {
      Json wanted = page.contains("menu_items") && page["menu_items"].is_array() ? page["menu_items"] : Json::array();
      for (const GuideMenuItem& it : bar.items(*menu)) {
        if (!it.label) continue;
        for (const Json& w : wanted)
          if (w.is_string() && w.get<std::string>() == *it.label) kept_items.push_back(it.rect);
      }
      if (!kept_items.empty()) {
        // Takes the union of the kept items, padded 3 px on the sides and 2 px on the top and
        // bottom. For example, {10,20,50,18} and {10,40,50,18} give {7,18,56,42}.
        int l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
        for (const SDL_Rect& k : kept_items) {
          l = std::min(l, k.x), t = std::min(t, k.y);
          r = std::max(r, k.x + k.w), b = std::max(b, k.y + k.h);
        }
        focus_rect = SDL_Rect{l - 3, t - 2, r - l + 6, b - t + 4};
      }
    }
  }

  // Step 9: the pulsing highlight.
  if (focus_rect) {
    // The three bands are grown by 10, 6 and 3 px, with alphas that change with the clock, under a
    // border drawn at the focus itself.
    GuideGlow g = guide_glow(ui.ticks_ms());
    SurfacePtr glow = make_alpha_surface(sc.w, sc.h);
    fill_surface(glow.get(), Rgba{0, 0, 0, 0});
    int k = 0;
    for (int e : {10, 6, 3}) draw_rounded_rect(glow.get(), grow(*focus_rect, e, e), rgba(ACCENT, g.bands[k++]), 10, 0);
    draw_rounded_rect(glow.get(), *focus_rect, rgba(ACCENT, g.border_a), 8, 2);
    blit_at(glow.get(), scene.get(), 0, 0);
    // Only "menu_items" outlines each item as well; "menu_items_overall" draws just the shared
    // box.
    if (focus == "menu_items")
      for (const SDL_Rect& k2 : kept_items) draw_rounded_rect(scene.get(), grow(k2, 2, 1), rgba(ACCENT, 200), 4, 1);
  }

  // Steps 10-11: placement and tail.
  const GuidePlacement pl = guide_place(sc.w, sc.h, bubble_h, focus_rect);
  if (pl.tail != TailDir::none) {
    // The tail is filled in the bubble's colour with only its two sides stroked, so its base
    // merges into the bubble.
    fill_triangle(scene.get(), pl.tip, pl.base1, pl.base2, rgba(BG_COL));
    draw_line(scene.get(), pl.tip.x, pl.tip.y, pl.base1.x, pl.base1.y, rgba(BORDER_COL));
    draw_line(scene.get(), pl.tip.x, pl.tip.y, pl.base2.x, pl.base2.y, rgba(BORDER_COL));
  }

  // Step 12: the bubble.
  const std::pair<int, int> pointer_g = ui._to_gui_pos(ui._main_mouse_pos.first, ui._main_mouse_pos.second);
  const int mx_g = pointer_g.first, my_g = pointer_g.second;
  SurfacePtr bubble = make_alpha_surface(GUIDE_BUBBLE_W, bubble_h);
  SDL_Surface* b = bubble.get();
  fill_surface(b, rgba(BG_COL, 245));
  draw_rounded_rect(b, SDL_Rect{0, 0, GUIDE_BUBBLE_W, bubble_h}, rgba(BORDER_COL), 10, 1);
  const int P = GUIDE_PAD;
  // The "step / count" counter is right-aligned on the title line.
  if (SurfacePtr t = render_text(body_font, std::to_string(idx + 1) + " / " + std::to_string(n), STEP_COL))
    blit_at(t.get(), b, GUIDE_BUBBLE_W - t->w - P, P + (title_lh - t->h) / 2);
  if (SurfacePtr t = render_text(title_font, title_text, TITLE_COL)) blit_at(t.get(), b, P, P);
  // The separator sits 5 px under the title, the body starts 7 px below it, and body lines are lh
  // + 2 apart.
  const int y1 = P + title_lh + 5;
  draw_line(b, P, y1, GUIDE_BUBBLE_W - P, y1, rgba(SEP_COL));
  int y = y1 + 7;
  for (const auto& l : body_lines) {
    if (SurfacePtr t = render_text(body_font, l, BODY_COL)) blit_at(t.get(), b, P, y);
    y += lh + 2;
  }
  // The dots sit 9 px above the navigation strip, and the current one is larger and in the accent
  // colour.
  const int dots_y = bubble_h - GUIDE_NAV_H - 9;
  for (int i = 0; i < n; ++i) {
    if (i == idx)
      fill_circle(b, guide_dot_x(i, n), dots_y, 4, rgba(ACCENT));
    else
      fill_circle(b, guide_dot_x(i, n), dots_y, 3, rgba(SEP_COL));
  }
  const int btn_y = bubble_h - GUIDE_NAV_H + 5;
  auto hovered = [&](const SDL_Rect& r) { return rect_contains(SDL_Rect{r.x + pl.bx, r.y + pl.by, r.w, r.h}, mx_g, my_g); };
  auto label_w = [&](const std::string& s) { return text_size(body_font, s).first; };
  auto draw_btn = [&](const SDL_Rect& r, Rgb fill, const std::string& label, Rgb col, bool centred = true) {
    draw_rounded_rect(b, r, rgba(fill), 5, 0);
    if (SurfacePtr t = render_text(body_font, label, col)) {
      // A label that is not centred starts 21 px in, leaving room for the check mark drawn at x +
      // 8.
      int x = centred ? r.x + (r.w - t->w) / 2 : r.x + 21;
      blit_at(t.get(), b, x, r.y + (GUIDE_BTN_H - t->h) / 2);
    }
  };
  const std::string prev_label = "\u25C4  Prev", next_label = "Next  \u25BA";
  const std::string fin_label = last ? "Done" : "Skip";
  // Each button is its label width plus 22, with a minimum of 72 for Prev and Next and 62 for the
  // finish button. The finish button is right-aligned, Next sits 6 px to its left, and the last
  // page has no Next.
  SDL_Rect prev_r{P, btn_y, std::max(72, label_w(prev_label) + 22), GUIDE_BTN_H};
  const int fin_w = std::max(62, label_w(fin_label) + 22);
  SDL_Rect fin_r{GUIDE_BUBBLE_W - fin_w - P, btn_y, fin_w, GUIDE_BTN_H};
  std::optional<SDL_Rect> next_r;
  if (!last) {
    int w = std::max(72, label_w(next_label) + 22);
    next_r = SDL_Rect{fin_r.x - w - 6, btn_y, w, GUIDE_BTN_H};
  }
  // On the first page Prev is drawn disabled, but its rectangle is still stored.
  if (idx > 0)
    draw_btn(prev_r, hovered(prev_r) ? BTN_HOV : BTN_NORM, prev_label, BTN_TEXT);
  else
    draw_btn(prev_r, BTN_DIS, prev_label, BTN_DIS_T);
  if (last) {
    draw_btn(fin_r, hovered(fin_r) ? BTN_DONE_HOV : BTN_DONE, fin_label, BTN_DONE_T, false);
    int cx = fin_r.x + 8, cy = fin_r.y + fin_r.h / 2;
    draw_line(b, cx - 1, cy, cx + 3, cy + 4, rgba(BTN_DONE_T), 2);
    draw_line(b, cx + 3, cy + 4, cx + 10, cy - 4, rgba(BTN_DONE_T), 2);
  } else {
    draw_btn(fin_r, hovered(fin_r) ? BTN_SKIP_HOV : BTN_SKIP, fin_label, BTN_SKIP_T);
  }
  if (next_r) draw_btn(*next_r, hovered(*next_r) ? BTN_HOV : BTN_NORM, next_label, BTN_TEXT);

  // Steps 13-16: onto the scene, the scene onto the GUI layer, rectangles mapped back.
  blit_at(b, scene.get(), pl.bx, pl.by);
  auto moved = [&](const SDL_Rect& r) { return SDL_Rect{r.x + pl.bx, r.y + pl.by, r.w, r.h}; };
  // A scale of 0.9999 or more counts as 1 and the scene is blitted as is. Otherwise it is smoothly
  // scaled to the rounded size, at least 1; for example, w 800 at scale 0.75 becomes 600.
  if (sc.scale >= 0.9999) {
    blit_at(scene.get(), kept_target, 0, 0);
  } else {
    int w = std::max(1, static_cast<int>(std::nearbyint(sc.w * sc.scale)));
    int h = std::max(1, static_cast<int>(std::nearbyint(sc.h * sc.scale)));
    if (SurfacePtr small = scale_smooth(scene.get(), w, h)) blit_at(small.get(), kept_target, 0, 0);
  }
  // The bubble and button rectangles are stored in GUI pixels for the click handler. _next_r is
  // null on the last page.
  m["rect"] = opt_rect(guide_map_scene_rect(SDL_Rect{pl.bx, pl.by, GUIDE_BUBBLE_W, bubble_h}, sc.scale));
  m["_prev_r"] = opt_rect(guide_map_scene_rect(moved(prev_r), sc.scale));
  m["_next_r"] = next_r ? opt_rect(guide_map_scene_rect(moved(*next_r), sc.scale)) : Json(nullptr);
  m["_finish_r"] = opt_rect(guide_map_scene_rect(moved(fin_r), sc.scale));
}

}  // namespace tavrel
