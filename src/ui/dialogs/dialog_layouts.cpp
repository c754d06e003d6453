/*
 * Computes dialog heights in design pixels. Each dialog has a must-have height, optional blocks,
 * and an ideal height that includes every changelog line. A *_heights call sums these parts;
 * *_wished_h asks for the ideal clamped to the window, never below h_must + 4. A *_fit call spends
 * what the real panel leaves over h_must on the optional parts, in a fixed order.
 */
#include "ui/dialogs/dialog_layouts.h"

#include <algorithm>
#include <cmath>

#include "ui/dialogs/text_wrap.h"

namespace tavrel {

namespace {
constexpr int TITLE_H = 34;
constexpr int PAD = 16;
constexpr int BTN_H = 26;
constexpr int BTN_BOT = 8;
constexpr int CB_ROW = 22;
}  // namespace

UpdateAvailableHeights update_available_heights(int lh_prog, int cl_lh, int n_header, int n_cl) {
  UpdateAvailableHeights h;
  // The changelog box is never planned below three lines plus 8 pixels.
  int h_cl_min = 3 * cl_lh + 8;
  // The "what's new" row exists only when there are changelog lines.
  int h_wn_row = n_cl > 0 ? cl_lh + 6 : 0;
  h.h_must = TITLE_H + PAD + n_header * lh_prog + 8 + h_wn_row + h_cl_min + CB_ROW + BTN_H + BTN_BOT + 4;
  h.h_intro = cl_lh + 6;
  h.ideal_h = h.h_must + h.h_intro + changelog_extra_height(n_cl, cl_lh);
  return h;
}

// With ideal 600 and h_must 300, gui_h 500 gives 500 and gui_h 250 gives 304, because the floor of
// h_must + 4 wins over the window.
int update_available_wished_h(const UpdateAvailableHeights& h, int gui_h) {
  return std::max(std::min(h.ideal_h, gui_h), h.h_must + 4);
}

UpdateAvailableFit update_available_fit(const UpdateAvailableHeights& h, int panel_h, int cl_lh, int n_cl) {
  UpdateAvailableFit f;
  // The intro line is shown only when it fits whole in what is left over h_must; the rest goes to
  // the changelog.
  int budget = panel_h - h.h_must;
  f.show_intro = budget >= h.h_intro;
  if (f.show_intro) budget -= h.h_intro;
  f.cl_vis = changelog_visible_lines(n_cl, budget, cl_lh);
  return f;
}

FwOfferHeights fw_offer_heights(int lh_prog, int lh_mb, int n_header, int n_info, int n_warn, int n_cl, bool forced) {
  FwOfferHeights h;
  int h_wn_row = n_cl > 0 ? lh_mb + 6 : 0;
  // A forced offer has no check-box row.
  int h_cb_row = forced ? 0 : CB_ROW;
  h.h_must = TITLE_H + PAD + n_header * lh_prog + 8 + h_cb_row + BTN_H + BTN_BOT + 4;
  h.h_info = n_info * lh_mb + 6;
  h.h_warn = n_warn * lh_mb + 8;
  h.h_cl_min = h_wn_row + 3 * lh_mb + 8 + 6;
  h.ideal_h = h.h_must + h.h_info + h.h_warn;
  if (n_cl > 0) h.ideal_h += h.h_cl_min + changelog_extra_height(n_cl, lh_mb);
  return h;
}

int fw_offer_wished_h(const FwOfferHeights& h, int gui_h) { return std::max(std::min(h.ideal_h, gui_h), h.h_must + 4); }

FwOfferFit fw_offer_fit(const FwOfferHeights& h, int panel_h, int lh_mb, int n_cl) {
  FwOfferFit f;
  // Optional parts are granted in the order info, warnings, changelog, each only if it fits whole.
  // With lh_mb 16, 10 changelog lines, panel 400, h_must 200, h_info 38, h_warn 40 and h_cl_min
  // 84, the budget goes 200, 162, 122, then 38, so cl_vis = min(10, 3 + 38 / 16) = 5.
  int budget = panel_h - h.h_must;
  f.show_info = budget >= h.h_info;
  if (f.show_info) budget -= h.h_info;
  f.show_warn = budget >= h.h_warn;
  if (f.show_warn) budget -= h.h_warn;
  if (n_cl > 0 && budget >= h.h_cl_min) {
    budget -= h.h_cl_min;
    f.cl_vis = std::min(n_cl, 3 + std::max(0, budget / std::max(1, lh_mb)));
  }
  return f;
}

int fw_check_idle_h(int lh_mb, int n_body, int n_warn) {
  return TITLE_H + PAD + n_body * lh_mb + 6 + n_warn * lh_mb + 8 + BTN_H + BTN_BOT + 4;
}

int fw_check_result_h(int lh_mb) { return TITLE_H + PAD + 2 * lh_mb + 12 + BTN_H + BTN_BOT + 4; }

std::string fw_check_waiting_text(double t_s) {
  // Two steps per second over four states: t 1.6 gives floor(3.2) % 4 = 3 full stops, and t 2.0
  // wraps to none. Negative clocks are brought back into 0..3.
  long long n = static_cast<long long>(std::floor(t_s * 2.0)) % 4;
  if (n < 0) n += 4;
  return "Checking for updates" + std::string(static_cast<std::size_t>(n), '.');
}

WizardView wizard_view(const std::optional<std::string>& s) {
  // An absent state compares unequal to both strings, so it, like any unknown state, shows the
  // choice view.
  if (s == "downloading" || s == "extracting") return WizardView::progress;
  if (s == "error") return WizardView::error;
  return WizardView::choice;
}

int wizard_fill_w(int bar_w, double p) {
  // Zero, negative and NaN progress draw no fill. Otherwise the fill is at least 8 pixels, so a
  // 400-pixel bar at p 0.01 draws 8 rather than 4, and p above 1 is held to the full bar.
  if (!(p > 0)) return 0;
  return std::max(8, static_cast<int>(bar_w * std::min(p, 1.0)));
}

std::string wizard_percent_text(double p) {
  // Truncated, not rounded: 0.999 reads "99 %".
  long long pc = p > 0 ? static_cast<long long>(p * 100) : 0;
  return std::to_string(pc) + " %";
}

std::string wizard_error_text(const std::string& error) {
  // Cut on whole UTF-8 code points: count lead bytes only.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < error.size(); ++i)
    if ((static_cast<unsigned char>(error[i]) & 0xC0) != 0x80) starts.push_back(i);
  // Text of up to 80 code points comes back unchanged; longer text keeps the bytes before the
  // start of the 78th code point.
  if (starts.size() <= 80) return error;
  return error.substr(0, starts[77]) + "\u2026";
}

std::vector<int> hover_by_rule(const std::vector<int>& c) {
  std::vector<int> out;
  for (int v : c) out.push_back(std::min(255, v + 30));
  return out;
}

std::pair<int, int> about_logo_box(int panel_w, int panel_h) {
  // A 520 by 520 panel gives a box of max(80, 197) by max(40, 430), that is 197 by 430.
  return {std::max(80, static_cast<int>(panel_w * 0.38)), std::max(40, panel_h - TITLE_H - 56)};
}

std::pair<int, int> about_logo_size(int img_w, int img_h, int box_w, int box_h) {
  if (img_w <= 0 || img_h <= 0) return {1, 1};
  // The scale is capped at 1, so a 512 by 512 logo in that box scales by 197/512 to 197 by 197,
  // while a small logo keeps its size.
  double s = std::min({static_cast<double>(box_w) / img_w, static_cast<double>(box_h) / img_h, 1.0});
  return {std::max(1, static_cast<int>(img_w * s)), std::max(1, static_cast<int>(img_h * s))};
}

}  // namespace tavrel
