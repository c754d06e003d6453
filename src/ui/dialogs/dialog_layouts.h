#pragma once
// Layout arithmetic of the update, firmware, first-run and About dialogs, on plain numbers
// (design pixels of each panel), kept apart from drawing so that it can be checked with
// worked examples.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

// ---- Update-available dialog ----
struct UpdateAvailableHeights {
  int h_must = 0;   // title, heading, box minimum, check box, buttons
  int h_intro = 0;  // the intro line and its gap
  int ideal_h = 0;  // everything, every changelog line included
};
UpdateAvailableHeights update_available_heights(int lh_prog, int cl_lh, int n_header, int n_cl);
// Panel height asked for in the height pass: min(ideal, gui_h), at least h_must + 4.
int update_available_wished_h(const UpdateAvailableHeights& h, int gui_h);
struct UpdateAvailableFit {
  bool show_intro = false;
  int cl_vis = 0;
};
UpdateAvailableFit update_available_fit(const UpdateAvailableHeights& h, int panel_h, int cl_lh, int n_cl);

// ---- Firmware update offer ----
struct FwOfferHeights {
  int h_must = 0, h_info = 0, h_warn = 0, h_cl_min = 0, ideal_h = 0;
};
FwOfferHeights fw_offer_heights(int lh_prog, int lh_mb, int n_header, int n_info, int n_warn, int n_cl, bool forced);
int fw_offer_wished_h(const FwOfferHeights& h, int gui_h);
struct FwOfferFit {
  bool show_info = false, show_warn = false;
  int cl_vis = 0;
};
FwOfferFit fw_offer_fit(const FwOfferHeights& h, int panel_h, int lh_mb, int n_cl);

// ---- Firmware check dialog ----
int fw_check_idle_h(int lh_mb, int n_body, int n_warn);
int fw_check_result_h(int lh_mb);
// "Checking for updates" and 0..3 full stops, by the clock in seconds.
std::string fw_check_waiting_text(double t_s);

// ---- First-run wizard ----
enum class WizardView { choice, progress, error };
WizardView wizard_view(const std::optional<std::string>& download_state);
// The bar's fill width (0: no fill) and the percentage text for progress p.
int wizard_fill_w(int bar_w, double p);
std::string wizard_percent_text(double p);
// An error text longer than 80 code points: its first 77 and "…".
std::string wizard_error_text(const std::string& error);
// Each channel of c plus 30, at most 255.
std::vector<int> hover_by_rule(const std::vector<int>& c);

// ---- About dialog ----
// The box the logo must fit, for a panel of w by h.
std::pair<int, int> about_logo_box(int panel_w, int panel_h);
// The logo's size in that box: shrunk to fit, never enlarged, at least 1 by 1.
std::pair<int, int> about_logo_size(int img_w, int img_h, int box_w, int box_h);

}  // namespace tavrel
