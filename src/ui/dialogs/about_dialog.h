#pragma once
// The About dialog ("about", Help > About): name and version, maker, web page link, logo.

namespace tavrel {

class RenderThread;
class ModalState;

void _open_about_modal(RenderThread& rt);
void _draw_about_modal(RenderThread& rt, ModalState& m);

}  // namespace tavrel
