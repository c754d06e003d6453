// The progress overlay of Controller Pak and firmware operations, and the status toast.

#include "render/overlays.h"

#include <algorithm>
#include <cctype>

#include "render/render_math.h"
#include "render/render_thread.h"
#include "render/text.h"

namespace tavrel {

namespace {
constexpr int BAR_H = 24;
constexpr const char* WARN_LINES[2] = {"DO NOT DISCONNECT OR POWER OFF THE DEVICE",
                                       "DO NOT CLOSE TAVREL DURING THE UPDATE"};

// More code points than a toast can ever show: longer texts from files are cut to this
// before they are measured, so that fitting costs the same for any length.
constexpr std::size_t TOAST_MAX_CODE_POINTS = 256;

// Counts code points by their lead bytes, meaning any byte not of the form 10xxxxxx. When the
// 257th code point starts at byte i, the text is cut before it and "..." is appended, so at most
// 256 code points stay.
std::string bounded_text(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_code_point = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_code_point && count++ == TOAST_MAX_CODE_POINTS) return text.substr(0, i) + "...";
  }
  return text;
}
}  // namespace

// Lowers each byte before searching for the words inside the label, so labels such as "Reflash" or
// "FIRMWARE update" match too.
bool is_firmware_operation(const std::string& label) {
  std::string l = label;
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return l.find("flash") != std::string::npos || l.find("firmware") != std::string::npos ||
         l.find("bootloader") != std::string::npos;
}

ProgressLayout progress_layout(const ProgressInfo& info, int gui_w, int gui_h) {
  ProgressLayout out;
  // The bar takes half the GUI width, never less than 200 pixels, and is centred both ways; on a
  // GUI 300 wide it is 200 wide at x 50.
  const int bar_w = std::max(200, floor_div(gui_w, 2));
  out.bar = SDL_Rect{floor_div(gui_w - bar_w, 2), floor_div(gui_h - BAR_H, 2), bar_w, BAR_H};
  out.pct = info.total > 0 ? static_cast<double>(info.done) / static_cast<double>(info.total) : 0.0;
  out.is_fw = is_firmware_operation(info.label);
  // The status line is the label plus "FAILED" on error. It is the bare label for firmware, before
  // any step is done, or when the total is at most one. Otherwise it reads like "Copy  3 / 10".
  if (info.error)
    out.status_line = info.label + " FAILED";
  else if (out.is_fw || info.done == 0 || info.total <= 1)
    out.status_line = info.label;
  else
    out.status_line = info.label + "  " + std::to_string(info.done) + " / " + std::to_string(info.total);
  // Truncation toward zero, in double precision: 29 of 100 reads 28%.
  const double fill = bar_w * out.pct;
  // The clamps keep out-of-range ratios, such as done beyond total, within the integer types
  // before the casts.
  out.fill_w = static_cast<int>(std::clamp(fill, -1e9, 1e9));
  out.percent_text = std::to_string(static_cast<long long>(std::clamp(out.pct * 100.0, -1e15, 1e15))) + "%";
  return out;
}

std::string dropped_skin_toast(const TextWidthFn& width, const std::string& skin_name, const std::string& why,
                               int max_w) {
  const std::string prefix = "Could not show the skin ";
  const std::string name = bounded_text(skin_name);
  const std::string reason = ": " + bounded_text(why);
  const TextWidthFn with_name = [&](const std::string& n) { return width(prefix + n + reason); };
  if (with_name(name) <= max_w) return prefix + name + reason;
  // First the name alone is cut to fit. If ellipsize_text returns an empty cut, meaning even a
  // shortened name does not fit, the name becomes "..." and the whole line is fitted, which
  // shortens the reason.
  if (std::string cut = ellipsize_text(with_name, name, max_w); !cut.empty()) return prefix + cut + reason;
  return ellipsize_text(width, prefix + "..." + reason, max_w);
}

void RenderThread::_draw_progress(const ProgressInfo& snap_prog) {
  SurfacePtr dim = make_alpha_surface(_gui_w, _gui_h);
  fill_surface(dim.get(), Rgba{0, 0, 0, 180});
  blit_at(dim.get(), _gui_target, 0, 0);

  const ProgressLayout lay = progress_layout(snap_prog, _gui_w, _gui_h);
  const int cx = floor_div(_gui_w, 2);
  const Rgb white{255, 255, 255};

  if (SurfacePtr status = render_text(_prog_font, lay.status_line, white))
    blit_at(status.get(), _gui_target, cx - status->w / 2, lay.bar.y - status->h - 6);

  draw_rounded_rect(_gui_target, lay.bar, Rgba{60, 60, 60, 255}, 4, 0);
  // The fill turns red on error. It is drawn at fill_w, which may be wider than the bar.
  if (lay.fill_w > 0) {
    const Rgba fill = snap_prog.error ? Rgba{200, 60, 60, 255} : Rgba{60, 180, 60, 255};
    draw_rounded_rect(_gui_target, SDL_Rect{lay.bar.x, lay.bar.y, lay.fill_w, BAR_H}, fill, 4, 0);
  }

  int pct_h = 0;
  if (SurfacePtr pct = render_text(_prog_font, lay.percent_text, white)) {
    pct_h = pct->h;
    blit_at(pct.get(), _gui_target, cx - pct->w / 2, lay.bar.y + BAR_H + 4);
  }

  if (lay.is_fw) {
    // The warnings start 8 pixels below the percent text; a line that fails to render is skipped
    // and takes no space.
    int y = lay.bar.y + BAR_H + 4 + pct_h + 8;
    for (const char* line : WARN_LINES) {
      SurfacePtr warn = render_text(_prog_warn, line, Rgb{220, 50, 50});
      if (!warn) continue;
      blit_at(warn.get(), _gui_target, cx - warn->w / 2, y);
      y += warn->h + 2;
    }
  }
}

void RenderThread::_draw_toast() {
  // The toast shows only until its deadline; its box is centred and sits 10 pixels above the
  // bottom of the GUI.
  if (_status_msg.empty() || _now_ns() >= _status_until_ns) return;
  SurfacePtr text = render_text(_toast_font, _status_msg, _status_color);
  if (!text) return;
  const int box_w = text->w + 2 * TOAST_MARGIN, box_h = text->h + 2 * TOAST_MARGIN;
  const int left = floor_div(_gui_w - box_w, 2);
  const int top = _gui_h - box_h - 10;
  SurfacePtr box = make_alpha_surface(box_w, box_h);
  fill_surface(box.get(), Rgba{0, 0, 0, 180});
  blit_at(box.get(), _gui_target, left, top);
  blit_at(text.get(), _gui_target, left + TOAST_MARGIN, top + TOAST_MARGIN);
}

}  // namespace tavrel
