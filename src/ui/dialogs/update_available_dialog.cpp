// The update-available dialog: opener, skip rule and the two-pass layout of its draw.

#include "ui/dialogs/update_available_dialog.h"

#include "app/settings.h"
#include "build_config.h"
#include "render/text.h"
#include "ui/dialogs/dialog_layouts.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/offer_dialog.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/dialogs/update_rules.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {
// PAD is the panel margin, BTN_BOT the gap under the buttons, CB_SZ the check box row height and W
// the panel's design width and height bound.
constexpr int PAD = 16;
constexpr int BTN_H = 26;
constexpr int BTN_BOT = 8;
constexpr int CB_SZ = 14;
constexpr int W = 500;
}  // namespace

// An exact text match against the setting; an offer without a version is never skipped.
bool _is_skipped_app_update(UiContext& ui, const Json& info) {
  return app_update_skipped(info, ui._settings.get_text("skip_app_update_version"));
}

void _open_update_modal(UiContext& ui, const Json& info) {
  // Nothing opens while forced_fw_offer_showing reports true. The draw callback captures ui by
  // reference, so ui must outlive the modal.
  if (forced_fw_offer_showing(ui)) return;
  Json state = {
      {"version", offer_text(info, "version")},
      {"url", offer_text(info, "url")},
      {"changelog", offer_changelog(info)},
      {"disable_checked", ui._settings.get_bool("disable_update_check")},
      {"cl_scroll", 0},
  };
  ui._open_modal(
      make_offer_modal("update_available", state, [&ui](ModalState& m) { _draw_update_available_modal(ui, m); }));
}

// The header and changelog are wrapped first to get a wished height, then the panel is sized. The
// fit decides how many changelog lines show and whether the intro line appears, and the content is
// then laid out top-down with the buttons anchored to the panel bottom.
void _draw_update_available_modal(UiContext& ui, ModalState& m) {
  TTF_Font* mb = ui._mb_font;
  TTF_Font* prog = ui._prog_font;
  const int lh_prog = font_line_skip(prog);
  const int cl_lh = font_line_skip(mb);

  // Width pass: the scale and the width that running text wraps to.
  const int text_w = offer_wrap_width(ui, W, PAD);

  std::string version = offer_text(m.map, "version");
  std::string url = offer_text(m.map, "url");
  // An offer with no url links to the build's web page.
  std::string page_url = url.empty() ? std::string(TAVREL_WEB_PAGE_URL) : url;
  auto header_lines = _wrap(prog, "Tavrel " + version + " is now available!", text_w);
  auto cl_lines = _build_changelog_lines(m.get("changelog", Json::array()), font_text_width(mb), text_w);
  const int n_cl = static_cast<int>(cl_lines.size());

  UpdateAvailableHeights h = update_available_heights(lh_prog, cl_lh, static_cast<int>(header_lines.size()), n_cl);
  int wished = update_available_wished_h(h, ui._gui_h);

  // Height pass.
  auto [tw, th, s] = _modal_panel_size(ui, W, W, wished, wished);
  ModalFrame f = begin_modal_frame_sized(ui, m, tw, th, s, "Update Available");
  // Fitted against the actual panel height, which can be less than the wished one.
  UpdateAvailableFit fit = update_available_fit(h, f.panel_h, cl_lh, n_cl);

  int ty = _TITLE_H + PAD;
  for (const auto& line : header_lines) {
    if (SurfacePtr t = render_text(prog, line, Rgb{255, 220, 80})) blit_at(t.get(), f.panel, PAD, ty);
    ty += lh_prog;
  }
  ty += 8;
  if (fit.show_intro) {
    if (SurfacePtr t = render_text(mb, "Visit the link below to download the latest version:", Rgb{185, 185, 200}))
      blit_at(t.get(), f.panel, PAD, ty);
    ty += cl_lh + 6;
  }
  auto [uw, uh] = text_size(mb, page_url);
  SDL_Rect link{PAD, ty, uw, uh};
  // With a changelog, the link moves to the right end of the "What's new:" row, centred vertically
  // on it; without one it takes its own row at the left.
  if (n_cl > 0) {
    draw_whats_new_label(f.panel, mb, ty);
    link = SDL_Rect{f.panel_w - PAD - uw, ty + (cl_lh - uh) / 2, uw, uh};
    ty += cl_lh + 6;
  } else {
    ty += uh + 8;
  }
  f.ui->emplace<LinkWidget>(link, page_url, Rgb{120, 180, 255}, Rgb{160, 210, 255}, WidgetAction{"open_url", page_url});
  _draw_changelog_box(m.map, f.panel, mb, cl_lines, ty, f.panel_w, fit.cl_vis);

  int ok_w = text_size(mb, "OK").first + 24;
  // OK sits 10 px from the right edge and Skip 8 px to its left, each as wide as its label plus
  // 24; the check box row sits 8 px above them.
  SDL_Rect ok{f.panel_w - ok_w - 10, f.panel_h - BTN_H - BTN_BOT, ok_w, BTN_H};
  f.ui->emplace<ButtonWidget>(ok, "OK", Rgb{70, 110, 180}, Rgb{100, 140, 210}, Rgb{255, 255, 255}, Rgb{65, 65, 65}, true,
                              WidgetAction{"update_ok"});
  int skip_w = text_size(mb, "Skip This Version").first + 24;
  SDL_Rect skip{ok.x - skip_w - 8, ok.y, skip_w, BTN_H};
  f.ui->emplace<ButtonWidget>(skip, "Skip This Version", Rgb{58, 58, 90}, Rgb{78, 78, 120}, Rgb{190, 200, 220},
                              Rgb{65, 65, 65}, true, WidgetAction{"update_skip"});
  SDL_Rect cb{PAD, ok.y - CB_SZ - 8, f.panel_w - 2 * PAD, CB_SZ};
  f.ui->emplace<CheckBoxWidget>(cb, "Don't check for updates on startup", json_truthy(m.get("disable_checked", false)),
                                WidgetAction{"update_toggle_disable"});
  end_modal_frame(ui, m, f);
  // Must run after end_modal_frame, which is what _modal_abs_rect maps from. Without a box,
  // _draw_changelog_box has already set "cl_rect" to null.
  if (auto r = json_rect(m.get("_cl_rect_local"))) m["cl_rect"] = rect_json(_modal_abs_rect(m, *r));
}

}  // namespace tavrel
