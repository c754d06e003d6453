#pragma once
// The About dialog ("about", Help > About): name and version, maker, web page link, logo.

namespace tavrel {

struct UiContext;
class ModalState;

void _open_about_modal(UiContext& ui);
void _draw_about_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
