/*
 * Opens and draws the About modal. Opening is skipped while the forced firmware offer shows. Each
 * frame lays out the logo, name and version, maker line, web-page link and OK button between
 * begin_modal_frame and end_modal_frame. The logo's scaled copy lives in the shared DialogLogo and
 * is remade only when the box changes.
 */
#include "ui/dialogs/about_dialog.h"

#include "build_config.h"
#include "render/text.h"
#include "ui/dialogs/dialog_layouts.h"
#include "ui/dialogs/dialog_logo.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

void _open_about_modal(UiContext& ui) {
  if (forced_fw_offer_showing(ui)) return;
  // The draw callback keeps a reference to ui, so the UiContext must outlive the modal.
  ui._open_modal(_make_modal("about", Json::object(), [&ui](ModalState& m) { _draw_about_modal(ui, m); }));
}

void _draw_about_modal(UiContext& ui, ModalState& m) {
  ModalFrame f = begin_modal_frame(ui, m, 520, 520, 200, 280, "About Tavrel");

  // The logo: loaded once per run, rescaled only when its box changes.
  DialogLogo& logo = ui.dialog_logo;
  SDL_Surface* raw = _about_logo_raw(ui);
  std::pair<int, int> box = about_logo_box(f.panel_w, f.panel_h);
  // key starts empty, so the first frame always scales. When the raw logo is missing the key is
  // still set, so the miss is not retried until the box changes.
  if (logo.key != box) {
    logo.scaled.reset();
    if (raw) {
      auto [lw, lh] = about_logo_size(raw->w, raw->h, box.first, box.second);
      logo.scaled = scale_smooth(raw, lw, lh);
    }
    logo.key = box;
  }
  if (logo.scaled) blit_at(logo.scaled.get(), f.panel, f.panel_w - logo.scaled->w - 6, _TITLE_H + 8);

  int ty = _TITLE_H + 14;
  if (SurfacePtr t = render_text(ui._prog_font, "Tavrel " + ui._version, Rgb{255, 215, 80})) blit_at(t.get(), f.panel, 14, ty);
  ty += 30;
  if (SurfacePtr t = render_text(ui._mb_font, "Developed by Ostrane", Rgb{220, 220, 220})) blit_at(t.get(), f.panel, 14, ty);
  ty += 26;
  const std::string url = TAVREL_WEB_PAGE_URL;
  auto [uw, uh] = text_size(ui._mb_font, url);
  // The link's rectangle is the text's measured size in the same font, so its click area matches
  // the drawn text.
  f.ui->emplace<LinkWidget>(SDL_Rect{14, ty, uw, uh}, url, Rgb{120, 180, 255}, Rgb{160, 210, 255},
                            WidgetAction{"open_url", url});
  f.ui->emplace<ButtonWidget>(SDL_Rect{f.panel_w - 96, f.panel_h - 34, 84, 24}, "OK", Rgb{70, 110, 180},
                              Rgb{100, 140, 210}, Rgb{255, 255, 255}, Rgb{65, 65, 65}, true, WidgetAction{"close_modal"});
  end_modal_frame(ui, m, f);
}

}  // namespace tavrel
