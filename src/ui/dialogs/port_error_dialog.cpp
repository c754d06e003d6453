// The port error dialog: opener, then the per-frame drawing.

#include "ui/dialogs/port_error_dialog.h"

#include "platform/serial_port.h"
#include "render/text.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

constexpr Rgb PORT_COL{185, 185, 200};
constexpr Rgb ERROR_COL{220, 100, 90};
constexpr Rgb SEP_COL{70, 70, 90};
constexpr Rgb HINT_COL{180, 200, 160};
constexpr Rgb OK_NORMAL{58, 58, 76}, OK_HOVER{80, 80, 100}, OK_TEXT{200, 200, 215};

// Any value that is not a string, such as a field missing from the state, reads as empty text.
std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

void draw_line_text(UiContext& ui, SDL_Surface* panel, const std::string& text, const Rgb& col, int x, int y) {
  // When render_text yields no surface, the line is skipped and nothing is drawn.
  if (auto s = render_text(ui._mb_font, text, col)) blit_at(s.get(), panel, x, y);
}

}  // namespace

std::vector<std::string> port_error_hint_lines(const std::string& error) {
  // Only a permission error gets a hint, so the result holds at most one line.
  if (is_port_permission_error(error)) return {std::string(PORT_PERMISSION_HINT)};
  return {};
}

std::vector<std::string> _wrap(const TextWidthFn& width, const std::string& text, int max_w) {
  std::vector<std::string> lines = wrap_words(width, text, max_w);
  // A text without words stays as it is, on its one line.
  if (lines.size() == 1 && lines[0].empty()) lines[0] = text;
  return lines;
}

int port_error_content_height(int lh, std::size_t error_lines, std::size_t hint_lines) {
  // Follows the draw pass step by step: title, pad, the port line plus 6, the error lines, a 10
  // gap, the hint lines, another 10, the button, an 8 bottom margin and 4. For example, with
  // lh=18, 2 error lines and 1 hint the sum is _TITLE_H + 16 + 24 + 36 + 10 + 18 + 10 + 26 + 8 + 4
  // = _TITLE_H + 152.
  return _TITLE_H + PORT_ERR_PAD + lh + 6 + static_cast<int>(error_lines) * lh + 10 +
         static_cast<int>(hint_lines) * lh + 10 + PORT_ERR_BTN_H + 8 + 4;
}

void _open_port_error_modal(UiContext& ui, const std::string& port, const std::string& error) {
  Json hints = Json::array();
  // The hints are worked out once, when the dialog opens, and kept in the state, so drawing never
  // inspects the error text for them.
  for (const auto& h : port_error_hint_lines(error)) hints.push_back(h);
  Json state{{"port", port}, {"error", error}, {"hint_lines", hints}};
  // The draw callback holds ui by reference, so ui must live as long as the dialog.
  ui._open_modal(_make_modal("port_error", state, [&ui](ModalState& m) { _draw_port_error_modal(ui, m); }));
}

void _draw_port_error_modal(UiContext& ui, ModalState& m) {
  const std::string port = text_of(m.get("port", ""));
  const std::string error = text_of(m.get("error", ""));
  std::vector<std::string> hints;
  if (const Json h = m.get("hint_lines", Json::array()); h.is_array())
    for (const auto& line : h) hints.push_back(text_of(line));

  // Width pass: the design width gives the wrap width; the height follows the text.
  const auto [tw0, th0, scale0] = _modal_panel_size(ui, PORT_ERR_W, PORT_ERR_W, PORT_ERR_FIRST_H, PORT_ERR_FIRST_H);
  const int design_w = _modal_design_size(tw0, th0, scale0).first;
  const int text_w = design_w - 2 * PORT_ERR_PAD;
  // Wrapping uses the design width at the first-pass height. The line count then fixes the real
  // panel height.
  const std::vector<std::string> err_lines = _wrap(font_text_width(ui._mb_font), error, text_w);
  const int lh = font_line_skip(ui._mb_font);
  const int content_h = port_error_content_height(lh, err_lines.size(), hints.size());

  // In the second pass the width bounds stay the same and the height is pinned to the content
  // height, so a longer error gives a taller panel.
  const auto [tw, th, scale] = _modal_panel_size(ui, PORT_ERR_W, PORT_ERR_W, content_h, content_h);
  ModalFrame f = begin_modal_frame_sized(ui, m, tw, th, scale, "Could not open port");

  int y = _TITLE_H + PORT_ERR_PAD;
  draw_line_text(ui, f.panel, "Port: " + port, PORT_COL, PORT_ERR_PAD, y);
  y += lh + 6;
  for (const auto& line : err_lines) {
    draw_line_text(ui, f.panel, line, ERROR_COL, PORT_ERR_PAD, y);
    y += lh;
  }
  y += 10;
  if (!hints.empty()) {
    // The separator runs from pad to pad and is drawn only above hint lines.
    draw_line(f.panel, PORT_ERR_PAD, y, f.panel_w - PORT_ERR_PAD, y, rgba(SEP_COL), 1);
    y += 8;
    for (const auto& line : hints) {
      draw_line_text(ui, f.panel, line, HINT_COL, PORT_ERR_PAD, y);
      y += lh;
    }
    y += 4;
  }

  // The OK width is its text width plus 16 on each side. The button is anchored to the
  // bottom-right corner, 8 above the bottom edge.
  const int ok_w = text_size(ui._mb_font, "OK").first + 32;
  f.ui->emplace<ButtonWidget>(SDL_Rect{f.panel_w - ok_w - PORT_ERR_PAD, f.panel_h - PORT_ERR_BTN_H - 8, ok_w,
                                       PORT_ERR_BTN_H},
                              "OK", OK_NORMAL, OK_HOVER, OK_TEXT, Rgb{65, 65, 65}, true, WidgetAction{"close_modal"});
  end_modal_frame(ui, m, f);
}

}  // namespace tavrel
