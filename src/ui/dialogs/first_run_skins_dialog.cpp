// The first-run skins wizard: need test, opener, its three views, and the bridge that
// lets the download worker publish into the wizard's state under the state's own lock.

#include "ui/dialogs/first_run_skins_dialog.h"

#include "app/settings.h"
#include "platform/program_dir.h"
#include "render/text.h"
#include "ui/dialogs/dialog_layouts.h"
#include "ui/dialogs/dialog_logo.h"
#include "ui/dialogs/first_run_need.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/skins_download.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

// The worker's view of the wizard's state: shared-owned, so it outlives a closed wizard.
class WizardSink : public SkinsDownloadSink {
 public:
  // Holds the modal state by shared pointer, so the worker can keep publishing after the wizard
  // has closed.
  explicit WizardSink(std::shared_ptr<ModalState> st) : st_(std::move(st)) {}
  bool publish(const Event& attempt, const SkinsDownloadView& v, bool only_progress) override {
    auto g = st_->lock();
    // An attempt is current only while it is still the state's cancel_event and not set. Updates
    // from an older or cancelled attempt are dropped, and returning false tells the worker so.
    if (st_->cancel_event.get() != &attempt || attempt.is_set()) return false;
    (*st_)["download_progress"] = v.download_progress;
    // Progress-only updates leave the phase and the error text as they are.
    if (!only_progress) {
      (*st_)["download_state"] = v.download_state ? Json(*v.download_state) : Json(nullptr);
      (*st_)["download_error"] = v.download_error;
    }
    return true;
  }
  // Same test as publish, under the same lock, for the worker to poll.
  bool stopped(const Event& attempt) const override {
    auto g = st_->lock();
    return st_->cancel_event.get() != &attempt || attempt.is_set();
  }

 private:
  std::shared_ptr<ModalState> st_;
};

SkinsDownloadView copy_view(ModalState& m) {
  // The snapshot is taken under the state's lock, so drawing reads one consistent set of values
  // and then works without holding the lock.
  auto g = m.lock();
  SkinsDownloadView v;
  Json s = m.get("download_state");
  // A missing or non-string phase leaves download_state empty, which shows the choice view. A
  // non-numeric progress reads 0, and a non-string error reads empty.
  if (s.is_string()) v.download_state = s.get<std::string>();
  Json p = m.get("download_progress", 0.0);
  v.download_progress = p.is_number() ? p.get<double>() : 0.0;
  Json e = m.get("download_error", "");
  v.download_error = e.is_string() ? e.get<std::string>() : "";
  return v;
}

// Reads c[0] to c[2], so every list passed here must hold at least three channels.
Rgb rgb(const std::vector<int>& c) { return Rgb{c[0], c[1], c[2]}; }

}  // namespace

bool _needs_first_run_skins_wizard(UiContext& ui) {
  // The program's base folder and the settings' skins_dirs list are the only inputs.
  return first_run_skins_needed(app_base_dir(), ui._settings.get_text_list("skins_dirs"));
}

void _open_first_run_skins_modal(UiContext& ui) {
  // Nothing opens while the forced firmware offer is showing.
  if (forced_fw_offer_showing(ui)) return;
  auto modal = _make_modal(
      "first_run_skins",
      Json{{"download_state", nullptr}, {"download_progress", 0.0}, {"download_error", ""}},
      [&ui](ModalState& m) { _draw_first_run_skins_modal(ui, m); }, {}, {}, false);
  // A fresh event for each opening; its identity marks which download attempt the wizard currently
  // accepts.
  modal->state->cancel_event = std::make_shared<Event>();
  ui._open_modal(modal);
}

void _start_skins_download(UiContext& ui, ModalState& m) {
  std::shared_ptr<Event> attempt;
  {
    auto g = m.lock();
    // Reuses the current event, and makes one only when the state has none.
    if (!m.cancel_event) m.cancel_event = std::make_shared<Event>();
    attempt = m.cancel_event;
    // The phase changes at once, so that the next frame (and a second click in this one)
    // finds the download running.
    m["download_state"] = "downloading";
    m["download_progress"] = 0.0;
    m["download_error"] = "";
  }
  // Uses the configured target folder, or "skins" beside the program when the config gives none.
  std::string target = skins_download_config().target_folder;
  if (target.empty()) target = app_base_dir() + "/skins";
  // shared_from_this requires the ModalState to be owned by a shared_ptr. The sink then shares
  // that ownership, and the settings and UI queue go to the worker as well.
  start_skins_download_worker(std::make_shared<WizardSink>(m.shared_from_this()), attempt, target, ui._settings,
                              ui._ui_q);
}

void _draw_first_run_skins_modal(UiContext& ui, ModalState& m) {
  TTF_Font* mb = ui._mb_font;
  TTF_Font* prog = ui._prog_font;
  // Taken before the frame, so every branch below draws from one snapshot.
  const SkinsDownloadView v = copy_view(m);
  ModalFrame f = begin_modal_frame(ui, m, 560, 560, 400, 400, "Welcome to Tavrel");
  const int pw = f.panel_w, ph = f.panel_h;
  int ty = 0;
  auto centred = [&](TTF_Font* font, const std::string& text, Rgb col) {
    SurfacePtr t = render_text(font, text, col);
    if (!t) return 0;
    blit_at(t.get(), f.panel, (pw - t->w) / 2, ty);
    return t->h;
  };
  auto button = [&](SDL_Rect r, const char* label, std::vector<int> normal, std::vector<int> hover, Rgb text,
                    const char* action, int radius = 4) {
    f.ui->emplace<ButtonWidget>(r, label, rgb(normal), rgb(hover), text, Rgb{65, 65, 65}, true, WidgetAction{action},
                                radius);
  };

  switch (wizard_view(v.download_state)) {
    case WizardView::progress: {
      const double p = v.download_progress;
      const int bar_w = pw - 64;
      ty = _TITLE_H + 24;
      // The heading names the phase; only "downloading" and "extracting" reach this branch.
      ty += centred(prog, v.download_state == "downloading" ? "Downloading skins\u2026" : "Extracting skins\u2026",
                    Rgb{255, 220, 120}) +
            18;
      draw_rounded_rect(f.panel, SDL_Rect{32, ty, bar_w, 18}, Rgba{55, 55, 65, 255}, 4, 0);
      // wizard_fill_w returns 0 for no progress, and the fill is then skipped.
      if (int fw = wizard_fill_w(bar_w, p))
        draw_rounded_rect(f.panel, SDL_Rect{32, ty, fw, 18}, Rgba{70, 130, 220, 255}, 4, 0);
      // The percentage text is centred on the bar.
      if (SurfacePtr t = render_text(mb, wizard_percent_text(p), Rgb{220, 220, 220}))
        blit_at(t.get(), f.panel, pw / 2 - t->w / 2, ty + (18 - t->h) / 2);
      ty += 34;
      centred(mb, "This may take a moment...", Rgb{160, 160, 175});
      button(SDL_Rect{pw / 2 - 50, ph - 46, 100, 28}, "Cancel", {80, 50, 50}, {100, 65, 65}, Rgb{255, 180, 180},
             "first_run_cancel");
      break;
    }
    case WizardView::error: {
      ty = _TITLE_H + 24;
      ty += centred(prog, "Download failed", Rgb{220, 100, 80}) + 10;
      ty += centred(mb, wizard_error_text(v.download_error), Rgb{200, 160, 160}) + 20;
      ty += centred(mb, "Please check your internet connection and try again,", Rgb{175, 175, 190}) + 4;
      centred(mb, "or point Tavrel to a local skins directory using the button below.", Rgb{175, 175, 190});
      // Two 200-pixel buttons with a 16-pixel gap are centred as a pair: a 560-wide panel puts Try
      // Again at x 72 and Browse at 288.
      SDL_Rect retry{(pw - 2 * 200 - 16) / 2, ph - 88, 200, 30};
      button(retry, "Try Again", {60, 100, 60}, hover_by_rule({60, 100, 60}), Rgb{230, 230, 230}, "first_run_retry");
      button(SDL_Rect{retry.x + 216, retry.y, 200, 30}, "Browse", {70, 90, 130}, hover_by_rule({70, 90, 130}),
             Rgb{230, 230, 230}, "first_run_browse");
      button(SDL_Rect{pw / 2 - 50, ph - 46, 100, 24}, "Skip for now", {50, 50, 60}, {70, 70, 80}, Rgb{160, 160, 175},
             "first_run_skip");
      break;
    }
    case WizardView::choice: {
      ty = _TITLE_H + 16;
      if (SDL_Surface* logo = _about_logo_raw(ui)) {
        // The logo is 56 high or a sixth of the panel height, whichever is less, and its width
        // keeps the aspect ratio. A 512 by 512 logo in a 400-high panel gives 56 by 56; a missing
        // logo takes no space.
        int lh = std::min(56, ph / 6);
        int lw = std::max(1, logo->w * lh / std::max(1, logo->h));
        if (SurfacePtr sc = scale_smooth(logo, lw, lh)) blit_at(sc.get(), f.panel, (pw - lw) / 2, ty);
        ty += lh + 10;
      }
      ty += centred(prog, "First, please point Tavrel to your skins directory.", Rgb{255, 220, 120}) + 10;
      const char* lines[] = {"If you don't have an existing skins folder, you can also",
                             "download the example skins collection automatically.",
                             "You can add or change skin directories later from the Settings menu."};
      // Each line advances by its rendered height plus 3; a line that fails to render adds only 3.
      for (const char* l : lines) ty += centred(mb, l, Rgb{185, 185, 200}) + 3;
      ty += 10;
      const int btn_w = pw - 80;
      button(SDL_Rect{(pw - btn_w) / 2, ty, btn_w, 36}, "Browse for an Existing Skins Directory", {55, 85, 145},
             hover_by_rule({55, 85, 145}), Rgb{235, 235, 245}, "first_run_browse", 5);
      ty += 46;
      button(SDL_Rect{(pw - btn_w) / 2, ty, btn_w, 36}, "Download the Example Skins Collection", {45, 95, 65},
             hover_by_rule({45, 95, 65}), Rgb{235, 235, 245}, "first_run_download", 5);
      ty += 50;
      button(SDL_Rect{pw / 2 - 55, ty, 110, 24}, "Skip for now", {40, 40, 50}, {55, 55, 65}, Rgb{140, 140, 155},
             "first_run_skip");
      break;
    }
  }
  end_modal_frame(ui, m, f);
}

}  // namespace tavrel
