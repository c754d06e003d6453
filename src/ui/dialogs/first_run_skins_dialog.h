#pragma once
// The first-run skins wizard ("first_run_skins"): asks a user without skins to point the
// program to a skins folder or to download the example collection, then shows the
// download's progress or failure.

#include <memory>

namespace tavrel {

class RenderThread;
class ModalState;

bool _needs_first_run_skins_wizard(RenderThread& rt);
void _open_first_run_skins_modal(RenderThread& rt);
void _draw_first_run_skins_modal(RenderThread& rt, ModalState& m);
// Starts the "SkinsDownload" worker for the wizard's current cancel event (the action rows
// store a fresh one first).
void _start_skins_download(RenderThread& rt, ModalState& m);

}  // namespace tavrel
