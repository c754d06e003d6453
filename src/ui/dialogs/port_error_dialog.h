#pragma once
// The port error dialog "Could not open port": names the port the system refused, shows
// the system's text wrapped to the dialog's width and, for a refused permission, how to
// get access. Opened by the render thread's shared-state intake only.

#include <string>
#include <vector>

#include "ui/dialogs/dialog_text.h"

namespace tavrel {

struct UiContext;
class ModalState;

// [PORT_PERMISSION_HINT] for a permission error (is_port_permission_error), else empty.
std::vector<std::string> port_error_hint_lines(const std::string& error);

// Splits text at runs of whitespace into lines that fit max_w; a word wider than max_w
// stays whole on a line of its own. A text without words gives one line: the text itself.
std::vector<std::string> _wrap(const TextWidthFn& width, const std::string& text, int max_w);

// Layout in design pixels.
inline constexpr int PORT_ERR_PAD = 16;
inline constexpr int PORT_ERR_BTN_H = 26;
inline constexpr int PORT_ERR_W = 480;
inline constexpr int PORT_ERR_FIRST_H = 220;  // height of the first (width) pass
int port_error_content_height(int lh, std::size_t error_lines, std::size_t hint_lines);

// Opens the dialog for the port and the error text, replacing any open dialog.
void _open_port_error_modal(UiContext& ui, const std::string& port, const std::string& error);
void _draw_port_error_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
