// Word wrap and the changelog box.

#include "ui/dialogs/text_wrap.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "render/sdl_util.h"
#include "render/text.h"
#include "ui/modal.h"

namespace tavrel {

// Each word joins the current line with one space when the measured candidate fits max_w.
// Otherwise the line is emitted and the word starts the next one, so inner white space collapses
// to single spaces. Example: at 10 px per character and max_w 50, "ab  cd ef" gives "ab cd" and
// "ef".
std::vector<std::string> wrap_words(const TextWidthFn& width, const std::string& text, int max_w) {
  std::vector<std::string> out;
  std::string cur;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    // This happens only after trailing white space has carried the scan to the end.
    if (j == i) break;
    std::string word = text.substr(i, j - i);
    i = j;
    std::string cand = cur.empty() ? word : cur + " " + word;
    if (width(cand) <= max_w) {
      cur = std::move(cand);
    } else {
      if (!cur.empty()) out.push_back(cur);
      cur = std::move(word);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  if (out.empty()) out.emplace_back();
  return out;
}

std::vector<std::string> _wrap(TTF_Font* font, const std::string& text, int max_w) {
  return wrap_words(font_text_width(font), text, max_w);
}

static std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// An entry whose second element is not an array still yields its heading and spacer. The spacer's
// empty text is skipped when drawn, so its colour is never used.
std::vector<ChangelogLine> _build_changelog_lines(const Json& changelog, const TextWidthFn& width, int text_w) {
  std::vector<ChangelogLine> lines;
  if (!changelog.is_array()) return lines;
  for (const Json& pair : changelog) {
    if (!pair.is_array() || pair.empty()) continue;
    lines.push_back({"Version " + text_form(pair[0]), CL_VERSION_COL});
    if (pair.size() > 1 && pair[1].is_array()) {
      for (const Json& item : pair[1])
        for (auto& l : wrap_words(width, "\u2022 " + text_form(item), text_w - 8)) lines.push_back({l, CL_ITEM_COL});
    }
    lines.push_back({"", {0, 0, 0}});
  }
  return lines;
}

// Three lines always show, plus one per whole lh of budget; a negative budget or lh of 0 or less
// adds none. Example: 20 lines, budget 50, lh 16 gives 6.
int changelog_visible_lines(int n_lines, int budget, int lh) {
  if (n_lines <= 0) return 0;
  int extra = lh > 0 ? std::max(0, budget) / lh : 0;
  return std::min(n_lines, 3 + extra);
}

int changelog_extra_height(int n_lines, int lh) { return n_lines > 0 ? std::max(0, n_lines - 3) * lh : 0; }

// If vis exceeds n_lines, the bound is 0. The long long input lets a large offset clamp without
// overflowing int.
int changelog_clamp_scroll(long long scroll, int n_lines, int vis) {
  long long hi = std::max(0, n_lines - vis);
  return static_cast<int>(std::max(0LL, std::min(hi, scroll)));
}

// The track is 6 px wide, ending 2 px in from the box's right edge. The thumb has proportional
// height, at least 16, and its top moves linearly from track top at scroll 0 to track bottom at
// max_s. max_s is at least 1 since n_lines > vis. Example: box h 104, 20 lines, vis 5, scroll 15
// gives a 25 px thumb at the bottom.
std::optional<ScrollBar> changelog_scrollbar(const SDL_Rect& box, int n_lines, int vis, int scroll) {
  if (n_lines <= vis || vis <= 0) return std::nullopt;
  int sb_x = box.x + box.w - 8;
  int sb_top = box.y + 2;
  int sb_h = box.h - 4;
  int max_s = n_lines - vis;
  int th = std::max(16, sb_h * vis / n_lines);
  int ty = sb_top + (sb_h - th) * scroll / max_s;
  return ScrollBar{SDL_Rect{sb_x, sb_top, 6, sb_h}, SDL_Rect{sb_x, ty, 6, th}};
}

namespace {

// A number the box keeps in the state map; 0 before the box recorded it.
long long box_number(const Json& m, const char* key) {
  auto it = m.find(key);
  // A stored value is clamped to int range, with json_int given 0 as fallback.
  return it == m.end() ? 0 : std::clamp<long long>(json_int(*it, 0), INT_MIN, INT_MAX);
}

}  // namespace

// The test uses "cl_rect", the box in GUI coordinates stored by the dialog after its frame. Each
// wheel step moves one line: with 20 lines, vis 5 and scroll 15, wheel_y -3 gives 18, clamped to
// 15.
bool _modal_scroll_changelog(Json& m, int wheel_y, int mx_g, int my_g) {
  auto it = m.find("cl_rect");
  if (it == m.end()) return false;
  std::optional<SDL_Rect> r = json_rect(*it);
  if (!r) return false;
  if (!rect_contains(*r, mx_g, my_g)) return false;
  long long max_scroll = std::max(0LL, box_number(m, "cl_lines_count") - box_number(m, "cl_vis"));
  long long s = box_number(m, "cl_scroll") - wheel_y;
  m["cl_scroll"] = std::max(0LL, std::min(max_scroll, s));
  return true;
}

void draw_whats_new_label(SDL_Surface* panel, TTF_Font* font, int ty) {
  SurfacePtr t = render_text(font, "What's new:", Rgb{160, 160, 180});
  if (!t) return;
  int lh = font_line_skip(font);
  blit_at(t.get(), panel, 16, ty + (lh - t->h) / 2);
}

void _draw_changelog_box(Json& m, SDL_Surface* panel, TTF_Font* font, const std::vector<ChangelogLine>& lines, int ty,
                         int panel_w, int cl_vis) {
  const int n = static_cast<int>(lines.size());
  if (n == 0 || cl_vis <= 0) {
    m["_cl_rect_local"] = nullptr;
    m["cl_rect"] = nullptr;
    return;
  }
  const int lh = font_line_skip(font);
  // 4 px above the first line and 4 below the last.
  const int cl_h = cl_vis * lh + 8;
  SDL_Rect box{16, ty, panel_w - 32, cl_h};
  draw_rounded_rect(panel, box, Rgba{24, 24, 30, 230}, 4, 0);
  draw_rounded_rect(panel, box, Rgba{70, 70, 90, 255}, 4, 1);
  // The stored offset can be out of range after the lines or the visible count change, so it is
  // clamped and written back.
  int scroll = changelog_clamp_scroll(box_number(m, "cl_scroll"), n, cl_vis);
  m["cl_scroll"] = scroll;
  // Lines go to a transparent surface of the box's size first. Any part of a line below the box,
  // such as the one extra line the loop renders, is cut off at the surface edge.
  SurfacePtr clip = make_alpha_surface(std::max(1, box.w), std::max(1, box.h));
  fill_surface(clip.get(), Rgba{0, 0, 0, 0});
  int y = 4;
  for (int i = scroll; i < std::min(n, scroll + cl_vis + 1); ++i) {
    if (!lines[i].text.empty()) {
      SurfacePtr t = render_text(font, lines[i].text, lines[i].color);
      if (t) blit_at(t.get(), clip.get(), 6, y);
    }
    y += lh;
  }
  blit_at(clip.get(), panel, box.x, box.y);
  if (auto sb = changelog_scrollbar(box, n, cl_vis, scroll)) {
    draw_rounded_rect(panel, sb->track, Rgba{70, 75, 95, 255}, 3, 0);
    draw_rounded_rect(panel, sb->thumb, Rgba{120, 125, 155, 255}, 3, 0);
  }
  // Panel-local coordinates; the dialog turns them into "cl_rect" once the frame is finished.
  m["_cl_rect_local"] = rect_json(box);
  m["cl_lines_count"] = n;
  m["cl_vis"] = cl_vis;
}

}  // namespace tavrel
