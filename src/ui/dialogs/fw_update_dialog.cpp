// The firmware update offer: skip rule, opener and the layout that drops optional blocks
// (question, warning, changelog) in that order as the window gets shorter.

#include "ui/dialogs/fw_update_dialog.h"

#include "app/settings.h"
#include "render/text.h"
#include "ui/dialogs/dialog_layouts.h"
#include "ui/dialogs/offer_dialog.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/dialogs/update_rules.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {
constexpr int PAD = 16;
constexpr int BTN_H = 26;
constexpr int BTN_BOT = 8;
// CB_SZ is the height of the "Don't check" checkbox row.
constexpr int CB_SZ = 14;
constexpr int W = 520;

std::string device_version(UiContext& ui) {
  return ui._shared.with_lock([](SharedState& s) { return s.device_version; });
}
}  // namespace

bool forced_fw_offer_showing(const UiContext& ui) {
  // A missing "forced" field counts as false, as does any other modal type or no open modal.
  return ui._modal && ui._modal_type() == "fw_update_available" && json_truthy(ui._modal->get("forced", false));
}

bool _is_skipped_fw_update(UiContext& ui, const Json& info) {
  std::string dv = device_version(ui);
  // The skip map, an empty object by default, is dumped and parsed again to turn the SettingsValue
  // into a Json; fw_update_skipped then compares it with the offer info and the current device
  // version.
  Json skips = Json::parse(ui._settings.get("skip_fw_update_versions", SettingsValue::object()).dump());
  return fw_update_skipped(info, dv, skips);
}

void _open_fw_update_modal(UiContext& ui, const Json& info) {
  if (forced_fw_offer_showing(ui)) return;
  // Whether the offer is forced is decided once, from the device version at opening, and kept in
  // the state so drawing never recomputes it.
  bool forced = fw_update_forced(device_version(ui));
  Json cl = offer_changelog(info);
  // The checkbox starts from the saved setting, and the changelog scroll starts at the top.
  Json state = {
      {"device", offer_text(info, "device")}, {"version", offer_text(info, "version")},
      {"url", offer_text(info, "url")},       {"page_url", offer_text(info, "page_url")},
      {"changelog", cl},                      {"disable_checked", ui._settings.get_bool("disable_fw_update_check")},
      {"cl_scroll", 0},                       {"forced", forced},
  };
  ui._open_modal(
      make_offer_modal("fw_update_available", state, [&ui](ModalState& m) { _draw_fw_update_available_modal(ui, m); }));
}

void _draw_fw_update_available_modal(UiContext& ui, ModalState& m) {
  TTF_Font* mb = ui._mb_font;
  TTF_Font* prog = ui._prog_font;
  const int lh_prog = font_line_skip(prog);
  const int lh_mb = font_line_skip(mb);

  const int text_w = offer_wrap_width(ui, W, PAD);

  const std::string device = offer_text(m.map, "device");
  const std::string version = offer_text(m.map, "version");
  const std::string page_url = offer_text(m.map, "page_url");
  const bool forced = json_truthy(m.get("forced", false));

  // The header is built from the held version and device: version "2.1" and device "Adapter" give
  // "V2.1 is available for your Adapter".
  auto header_lines = _wrap(prog, "V" + version + " is available for your " + device, text_w);
  auto info_lines = _wrap(mb,
                          forced ? "Please download and install the update now."
                                 : "Would you like to download and install it now?",
                          text_w);
  auto warn_lines = _wrap(mb, "Do NOT unplug the device during the update.", text_w);
  auto cl_lines = _build_changelog_lines(m.get("changelog", Json::array()), font_text_width(mb), text_w);
  const int n_cl = static_cast<int>(cl_lines.size());

  // The heights of all blocks come from their line counts and the forced flag; the wished height
  // also takes the window height into account.
  FwOfferHeights h = fw_offer_heights(lh_prog, lh_mb, static_cast<int>(header_lines.size()),
                                      static_cast<int>(info_lines.size()), static_cast<int>(warn_lines.size()), n_cl,
                                      forced);
  int wished = fw_offer_wished_h(h, ui._gui_h);
  auto [tw, th, s] = _modal_panel_size(ui, W, W, wished, wished);
  ModalFrame f = begin_modal_frame_sized(ui, m, tw, th, s, "Firmware Update Available");
  // Which optional blocks fit can only be decided after the frame is begun, because only then is
  // the actual panel height known.
  FwOfferFit fit = fw_offer_fit(h, f.panel_h, lh_mb, n_cl);

  int ty = _TITLE_H + PAD;
  // ty advances by one line even when a line fails to render, so later blocks keep their places.
  auto lines = [&](const std::vector<std::string>& ls, TTF_Font* font, Rgb col, int lh) {
    for (const auto& l : ls) {
      if (SurfacePtr t = render_text(font, l, col)) blit_at(t.get(), f.panel, PAD, ty);
      ty += lh;
    }
  };
  // The header is always drawn; only the blocks after it depend on fit.
  lines(header_lines, prog, Rgb{255, 220, 80}, lh_prog);
  ty += 8;
  if (fit.show_info) {
    lines(info_lines, mb, Rgb{185, 185, 200}, lh_mb);
    ty += 6;
  }
  if (fit.show_warn) {
    lines(warn_lines, mb, Rgb{220, 160, 80}, lh_mb);
    ty += 8;
  }
  // The "What's new" label and the downloads link appear only when at least one changelog line is
  // visible, and the link only when a page URL is known.
  if (fit.cl_vis > 0) {
    draw_whats_new_label(f.panel, mb, ty);
    if (!page_url.empty()) {
      auto [dw, dh] = text_size(mb, "Go to downloads page");
      // The link is right-aligned to the padding and centred vertically on the label's line by
      // (lh_mb - dh) / 2.
      f.ui->emplace<LinkWidget>(SDL_Rect{f.panel_w - PAD - dw, ty + (lh_mb - dh) / 2, dw, dh}, "Go to downloads page",
                                Rgb{120, 180, 255}, Rgb{160, 210, 255}, WidgetAction{"open_url", page_url});
    }
    ty += lh_mb + 6;
  }
  _draw_changelog_box(m.map, f.panel, mb, cl_lines, ty, f.panel_w, fit.cl_vis);

  // Buttons from the right: (label, normal, hover, text, action).
  struct Btn {
    const char* label;
    Rgb normal, hover, text;
    const char* action;
  };
  const Rgb white{255, 255, 255};
  // The forced row has no "Not Now" and no "Skip This Version", so the offer can only be answered
  // by updating from the download or from a file.
  std::vector<Btn> row = forced ? std::vector<Btn>{{"Update Now", {45, 115, 45}, {60, 150, 60}, white, "fw_update_yes"},
                                                   {"From File", {58, 58, 90}, {78, 78, 120}, {190, 200, 220},
                                                    "fw_update_from_file"}}
                                : std::vector<Btn>{{"Not Now", {90, 45, 45}, {120, 60, 60}, white, "fw_update_no"},
                                                   {"Yes, Update", {45, 115, 45}, {60, 150, 60}, white, "fw_update_yes"},
                                                   {"Skip This Version", {58, 58, 90}, {78, 78, 120}, {190, 200, 220},
                                                    "fw_update_skip"}};
  const int by = f.panel_h - BTN_H - BTN_BOT;
  std::vector<std::pair<SDL_Rect, Btn>> placed;
  // Buttons are placed from the right edge leftwards, each as wide as its label plus 20 and 8
  // pixels apart. Label widths 50 and 70 put the first button at panel_w-80 and the second at
  // panel_w-178.
  int right = f.panel_w - 10;
  for (const Btn& b : row) {
    int w = text_size(mb, b.label).first + 20;
    placed.push_back({SDL_Rect{right - w, by, w, BTN_H}, b});
    right -= w + 8;
  }
  // Added in the order: accept, From File, Not Now, Skip This Version.
  auto add = [&](const char* action) {
    for (const auto& [r, b] : placed)
      if (std::string(b.action) == action)
        f.ui->emplace<ButtonWidget>(r, b.label, b.normal, b.hover, b.text, Rgb{65, 65, 65}, true,
                                    WidgetAction{b.action});
  };
  add("fw_update_yes");
  add("fw_update_from_file");
  add("fw_update_no");
  add("fw_update_skip");
  // The opt-out checkbox appears only in the normal offer and sits just above the button row.
  if (!forced)
    f.ui->emplace<CheckBoxWidget>(SDL_Rect{PAD, by - CB_SZ - 8, f.panel_w - 2 * PAD, CB_SZ},
                                  "Don't check for firmware updates", json_truthy(m.get("disable_checked", false)),
                                  WidgetAction{"fw_update_toggle_disable"});
  end_modal_frame(ui, m, f);
  // After the frame ends, the changelog box's local rectangle is turned into absolute coordinates
  // under "cl_rect"; with no local rectangle, "cl_rect" is left as it was.
  if (auto r = json_rect(m.get("_cl_rect_local"))) m["cl_rect"] = rect_json(_modal_abs_rect(m, *r));
}

}  // namespace tavrel
