// The firmware check dialog: its views and their layout.

#include "ui/dialogs/fw_check_dialog.h"

#include <SDL.h>

#include "app/text_util.h"
#include "render/text.h"
#include "ui/dialogs/dialog_layouts.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {
constexpr int PAD = 16;
constexpr int BTN_H = 26;
constexpr int BTN_BOT = 8;
constexpr int W = 420;

// Returns the string under key, or an empty string when the key is absent or its value is not a
// string, so a missing device or version reads the same as an empty one.
std::string text_of(const Json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// Picks the answer by comparing view against the four failure names in turn; any other name falls
// through to the up-to-date answer. The detail joins device and version with a space, and "your
// device" stands in for an empty device: device "" with version "1.2" gives "your device 1.2",
// while device "Pad" with version "" gives just "Pad".
FwCheckAnswer fw_check_answer(const std::string& view, const std::string& device, const std::string& version) {
  // A check that could not be made never reads as "up to date".
  constexpr Rgb NOT_DONE{220, 140, 80};
  if (view == "not_connected")
    return {"No adapter is connected.", NOT_DONE, "Connect the adapter and try again.", "close_modal"};
  if (view == "failed")
    return {"Could not check for updates.", NOT_DONE, "The update information could not be fetched or read.",
            "close_modal"};
  if (view == "other_device")
    return {"The adapter has changed.", NOT_DONE, "The check was made for another device.", "close_modal"};
  if (view == "unidentified")
    return {"The adapter's firmware could not be identified.", NOT_DONE,
            "The adapter did not report which firmware it runs.", "close_modal"};
  const std::string dev = device.empty() ? "your device" : device;
  return {"Your firmware is up to date.", Rgb{80, 200, 120}, version.empty() ? dev : dev + " " + version,
          "fw_check_ok"};
}

void _open_fw_check_modal(UiContext& ui) {
  // A forced firmware offer must stay until answered, so this opener does nothing while it shows.
  if (forced_fw_offer_showing(ui)) return;
  // Device name and version are copied under the shared-state lock once, at opening, and the
  // dialog keeps showing those copies.
  auto [name, version] =
      ui._shared.with_lock([](SharedState& s) { return std::make_pair(s.device_name, s.device_version); });
  // The draw callback captures ui by reference, so the UiContext must outlive the modal.
  ui._open_modal(_make_modal("fw_check", Json{{"state", "idle"}, {"device", name}, {"version", version}},
                             [&ui](ModalState& m) { _draw_fw_check_modal(ui, m); }));
}

void _draw_fw_check_modal(UiContext& ui, ModalState& m) {
  TTF_Font* mb = ui._mb_font;
  const int lh = font_line_skip(mb);
  // A missing or non-string "state" is drawn as the idle view.
  const std::string view = text_of(m.map, "state").empty() ? "idle" : text_of(m.map, "state");

  // The first sizing pass uses a fixed 220 height only to learn the scale and width, because the
  // wrap width must be known before the wrapped line counts can give the real content height.
  auto [tw0, th0, s0] = _modal_panel_size(ui, W, W, 220, 220);
  (void)th0;
  int text_w = _modal_design_size(tw0, std::max(1, static_cast<int>(std::nearbyint(220 * s0))), s0).first - 2 * PAD;

  std::vector<std::string> body, warn;
  int content_h;
  // Only the idle view's height depends on how many lines its two texts wrap to; every other view
  // uses one fixed height.
  if (view == "idle") {
    body = _wrap(mb, "Check if an update is available for your device.", text_w);
    warn = _wrap(mb, "Do NOT unplug the device during the update.", text_w);
    content_h = fw_check_idle_h(lh, static_cast<int>(body.size()), static_cast<int>(warn.size()));
  } else {
    content_h = fw_check_result_h(lh);
  }
  // Minimum and maximum height are both content_h, so the panel is sized exactly to the chosen
  // view.
  auto [tw, th, s] = _modal_panel_size(ui, W, W, content_h, content_h);
  ModalFrame f = begin_modal_frame_sized(ui, m, tw, th, s, "Firmware Update");
  // The button row is anchored to the panel's bottom edge, whatever the view's height.
  const int by = f.panel_h - BTN_H - BTN_BOT;
  int ty = _TITLE_H + PAD;
  auto line = [&](const std::string& text, Rgb col, int y) {
    if (SurfacePtr t = render_text(mb, text, col)) blit_at(t.get(), f.panel, PAD, y);
  };
  // Buttons are right-aligned 10 pixels from the panel edge, with label width plus extra as their
  // width; a null action gives a button that triggers nothing.
  auto right_button = [&](const std::string& label, int extra, Rgb normal, Rgb hover, const char* action,
                          bool enabled = true) {
    int w = text_size(mb, label).first + extra;
    std::optional<WidgetAction> act;
    if (action) act = WidgetAction{action};
    f.ui->emplace<ButtonWidget>(SDL_Rect{f.panel_w - w - 10, by, w, BTN_H}, label, normal, hover, Rgb{255, 255, 255},
                                Rgb{65, 65, 65}, enabled, act);
  };
  const Rgb ok_n{70, 110, 180}, ok_h{100, 140, 210};

  if (view == "idle") {
    for (const auto& l : body) line(l, Rgb{185, 185, 200}, ty), ty += lh;
    ty += 6;
    for (const auto& l : warn) line(l, Rgb{220, 160, 80}, ty), ty += lh;
    int fw = text_size(mb, "Update from file").first + 20;
    f.ui->emplace<ButtonWidget>(SDL_Rect{PAD, by, fw, BTN_H}, "Update from file", Rgb{58, 58, 76}, Rgb{80, 80, 100},
                                Rgb{200, 200, 215}, Rgb{65, 65, 65}, true, WidgetAction{"fw_check_file"});
    // Checking needs a device name that is not blank after trimming; otherwise a disabled
    // placeholder takes the button's place.
    if (!trim_copy(text_of(m.map, "device")).empty())
      right_button("Check for Updates", 20, ok_n, ok_h, "fw_check_start");
    else
      right_button("No device connected", 20, ok_n, ok_h, nullptr, false);
  } else if (view == "checking") {
    // The waiting text is derived from the current time in seconds, so it changes from frame to
    // frame while the check runs.
    line(fw_check_waiting_text(static_cast<double>(ui._now_ns()) / 1e9), Rgb{185, 185, 200}, ty);
    right_button("Cancel", 20, Rgb{80, 40, 40}, Rgb{110, 55, 55}, "fw_check_cancel");
  } else {
    // Every view other than "idle" and "checking" goes through fw_check_answer, so unknown view
    // names are drawn as up to date.
    const FwCheckAnswer a = fw_check_answer(view, text_of(m.map, "device"), text_of(m.map, "version"));
    line(a.headline, a.headline_color, ty);
    line(a.detail, Rgb{150, 150, 170}, ty + lh + 4);
    right_button("OK", 24, ok_n, ok_h, a.ok_action);
  }
  end_modal_frame(ui, m, f);
}

}  // namespace tavrel
