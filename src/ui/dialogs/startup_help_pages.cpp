/*
 * Builds the guide's page table as JSON and supplies the pure arithmetic the guide draws and
 * clicks with. A click is tested against the button rectangles stored in the state map under
 * "_prev_r", "_next_r" and "_finish_r", turned into a GuideStep, and guide_apply_step then moves
 * "idx". For drawing, it sizes the bubble and the scene, places the bubble and its tail against
 * the focus rectangle, pulses the glow and spaces the page dots. It also maps scene rectangles
 * back to GUI pixels; no function here draws or keeps state.
 */
#include "ui/dialogs/startup_help_pages.h"

#include <algorithm>
#include <cmath>

#include "ui/dialogs/text_wrap.h"
#include "ui/modal.h"

namespace tavrel {

Json startup_help_pages() {
  // A null focus or menu_tab means the page has no target of that kind; such pages get an empty
  // menu_items array.
  auto page = [](const char* title, const char* body, Json focus, Json tab, Json items) {
    return Json{{"title", title}, {"body", body}, {"focus", focus}, {"menu_tab", tab}, {"menu_items", items}};
  };
  Json none = nullptr;
  return Json::array({
      page("Welcome to Tavrel",
           "This is a quick guide to help you get started. You can skip it at any time if needed. This guide is "
           "always available from the Help menu, under Quick Start Guide.",
           none, none, Json::array()),
      page("Connect Your Device",
           "Select your adapter's serial port here. Tavrel connects automatically and begins streaming controller "
           "data. The status indicator turns green once a connection is established.",
           "port", none, Json::array()),
      page("The Menu Bar",
           "Hover near the top edge of the window to reveal the menu bar. It provides access to all features, "
           "including skins, settings, and device control.",
           "menu", none, Json::array()),
      page("Choosing a Skin",
           "The Skin menu lets you browse and preview skins for each controller type. Tavrel detects your "
           "controller type automatically and shows the correct skin. Use Reload Skins if you edit skin files live.",
           "menu_items", "Skin", Json::array({"Select Skin", "Reload Skins"})),
      page("Adapter Features",
           "If you're using a compatible adapter, the Device menu gives you access to on-device settings, firmware "
           "updates, and MemPak management (where supported).",
           "menu_items_overall", "Device", Json::array({"Open Menu", "Update Firmware"})),
      page("Setup Complete",
           "That covers the basics. You can add custom skin folders from the Settings menu, under Skin Search Dirs, "
           "and return to this guide at any time from the Help menu, under Quick Start Guide.",
           none, none, Json::array()),
  });
}

namespace {

// A missing or non-numeric "idx" counts as page 0, and a floating value is truncated toward zero,
// so 2.7 gives 2; the result is not bounded by the page count.
int state_idx(const Json& m) {
  auto it = m.find("idx");
  if (it == m.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<int>() : static_cast<int>(it->get<double>());
}

// Without a "pages" array the count is 0, so Next never passes the idx < n - 1 test in
// guide_click_step.
int page_count(const Json& m) {
  auto it = m.find("pages");
  return it != m.end() && it->is_array() ? static_cast<int>(it->size()) : 0;
}

// Half-open test: a rect {10, 20, 30, 40} takes x 10..39 and y 20..59. A missing key or a value
// json_rect cannot read is a miss.
bool hit(const Json& m, const char* key, int x, int y) {
  auto it = m.find(key);
  if (it == m.end()) return false;
  std::optional<SDL_Rect> r = json_rect(*it);
  return r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h;
}

}  // namespace

// Prev is tested first, then Next, then Finish. Prev on page 0 and Next on the last page fall
// through, so with 6 pages at idx 5 a click on the Next rect gives none unless it also lies in
// "_finish_r".
GuideStep guide_click_step(const Json& m, int x, int y) {
  int idx = state_idx(m), n = page_count(m);
  if (hit(m, "_prev_r", x, y) && idx > 0) return GuideStep::prev;
  if (hit(m, "_next_r", x, y) && idx < n - 1) return GuideStep::next;
  if (hit(m, "_finish_r", x, y)) return GuideStep::dismiss;
  return GuideStep::none;
}

// No bounds check here; the page range is kept only by guide_click_step refusing Prev at 0 and
// Next on the last page.
bool guide_apply_step(Json& m, GuideStep step) {
  int idx = state_idx(m);
  if (step == GuideStep::prev) m["idx"] = idx - 1;
  else if (step == GuideStep::next) m["idx"] = idx + 1;
  else return false;
  return true;
}

// The bubble's bands stacked top to bottom; a body of zero lines is sized as one. Example:
// title_lh 20, lh 16, 3 lines gives 14+20+5+1+6+54+10+14+36+14 = 174.
int guide_bubble_h(int title_lh, int lh, int n_body_lines) {
  return GUIDE_PAD + title_lh + 5 + 1 + 6 + std::max(1, n_body_lines) * (lh + 2) + 10 + GUIDE_DOTS_H + GUIDE_NAV_H +
         GUIDE_PAD;
}

// The scene is never smaller than the GUI, than 570 by 190, or than the bubble plus 16 on each
// axis, and the scale never exceeds 1. Example: GUI 400 by 300 with bubble 174 gives a 570 by 300
// scene at scale 400/570, about 0.70.
GuideScene guide_scene(int gui_w, int gui_h, int bubble_h) {
  GuideScene s;
  s.w = std::max({gui_w, 570, GUIDE_BUBBLE_W + 16});
  s.h = std::max({gui_h, 190, bubble_h + 16});
  s.scale = std::min({1.0, static_cast<double>(gui_w) / s.w, static_cast<double>(gui_h) / s.h});
  return s;
}

// Rounds toward minus infinity where C++ division truncates: floor_div(-7, 2) is -4, not -3. The
// bubble offset gw - W is negative whenever gw is less than W.
static int floor_div(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

GuidePlacement guide_place(int gw, int gh, int bh, const std::optional<SDL_Rect>& focus) {
  GuidePlacement p;
  const int W = GUIDE_BUBBLE_W;
  // With no focus, the bubble is centred and keeps TailDir::none.
  if (!focus) {
    p.bx = floor_div(gw - W, 2);
    p.by = floor_div(gh - bh, 2);
    return p;
  }
  const SDL_Rect& f = *focus;
  const int fcx = f.x + f.w / 2, fcy = f.y + f.h / 2;  // the rectangle's centre, as SDL rounds it
  // 157 is GUIDE_BUBBLE_W / 2 rounded down, so this centres the bubble under the focus, 8 px
  // inside both scene edges.
  auto below_x = [&] { return std::max(8, std::min(gw - W - 8, fcx - 157)); };
  // A focus centre in the top 42% puts the bubble below, with its tail up. Below 65% puts it
  // above, with its tail down. In the middle band, a centre right of 62% of the width puts it to
  // the left, with its tail pointing right; otherwise it goes below. Example: with gh 400, fcy 100
  // is under 168, so the bubble goes below.
  if (fcy < 0.42 * gh) {
    p.bx = below_x();
    p.by = f.y + f.h + GUIDE_TAIL_SZ + 6;
    p.tail = TailDir::up;
  } else if (fcy > 0.65 * gh) {
    p.bx = below_x();
    p.by = f.y - bh - GUIDE_TAIL_SZ - 6;
    p.tail = TailDir::down;
  } else if (fcx > 0.62 * gw) {
    p.bx = std::max(8, f.x - W - GUIDE_TAIL_SZ - 8);
    p.by = std::max(8, std::min(gh - bh - 8, fcy - bh / 2));
    p.tail = TailDir::right;
  } else {
    p.bx = below_x();
    p.by = f.y + f.h + GUIDE_TAIL_SZ + 6;
    p.tail = TailDir::up;
  }
  // When the scene is narrower than W + 16, the min yields less than 8 and the max wins, so the
  // bubble sits at 8.
  p.bx = std::max(8, std::min(gw - W - 8, p.bx));
  p.by = std::max(8, std::min(gh - bh - 8, p.by));
  const int cx = fcx, cy = fcy;
  if (p.tail == TailDir::up || p.tail == TailDir::down) {
    // The tail follows the focus centre but stays at least 22 px in from either end of the bubble.
    // Its base points lie 3 px inside the edge, so the triangle overlaps the body.
    int tx = std::max(p.bx + 22, std::min(p.bx + W - 22, cx));
    if (p.tail == TailDir::up) {
      p.tip = {tx, p.by - GUIDE_TAIL_SZ};
      p.base1 = {tx - GUIDE_TAIL_W, p.by + 3};
      p.base2 = {tx + GUIDE_TAIL_W, p.by + 3};
    } else {
      p.tip = {tx, p.by + bh + GUIDE_TAIL_SZ};
      p.base1 = {tx - GUIDE_TAIL_W, p.by + bh - 3};
      p.base2 = {tx + GUIDE_TAIL_W, p.by + bh - 3};
    }
  } else {
    int ty = std::max(p.by + 22, std::min(p.by + bh - 22, cy));
    p.tip = {p.bx + W + GUIDE_TAIL_SZ, ty};
    p.base1 = {p.bx + W - 3, ty - GUIDE_TAIL_W};
    p.base2 = {p.bx + W - 3, ty + GUIDE_TAIL_W};
  }
  return p;
}

GuideGlow guide_glow(unsigned tick_ms) {
  GuideGlow g;
  // One pulse every 1400 ms: it is 0.5 at tick 0 and peaks at 350 ms, where glow_a is 64 and
  // border_a is 240.
  double t = (tick_ms % 1400) / 1400.0;
  double pulse = 0.5 + 0.5 * std::sin(2 * M_PI * t);
  g.glow_a = static_cast<int>(28 + 36 * pulse);
  g.border_a = static_cast<int>(170 + 70 * pulse);
  int k = 0;
  // The factors are 0, 0.4 and 0.7 of glow_a, with a floor of 4, so the outer band always gets 4.
  // At glow_a 64 the bands are 4, 25 and 44.
  for (int exp : {10, 6, 3}) g.bands[k++] = std::max(4, (g.glow_a * (10 - exp)) / 10);
  return g;
}

// Dots 12 px apart, centred on x 157: for n 6 they fall at 127, 139, 151, 163, 175 and 187.
int guide_dot_x(int i, int n) { return 157 - ((n - 1) * 12) / 2 + 12 * i; }

std::optional<SDL_Rect> guide_map_scene_rect(const std::optional<SDL_Rect>& r, double s) {
  if (!r) return std::nullopt;
  // Scales of at least 0.9999 return the rect unchanged. Below that, each field is rounded to
  // nearest, and width and height are at least 1: {100, 40, 30, 1} at 0.7 becomes {70, 28, 21, 1}.
  if (s >= 0.9999) return r;
  auto rnd = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  return SDL_Rect{rnd(r->x * s), rnd(r->y * s), std::max(1, rnd(r->w * s)), std::max(1, rnd(r->h * s))};
}

}  // namespace tavrel
