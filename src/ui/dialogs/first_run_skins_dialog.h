#pragma once
// The first-run skins wizard ("first_run_skins"): asks a user without skins to point the
// program to a skins folder or to download the example collection, then shows the
// download's progress or failure.

#include <memory>

namespace tavrel {

struct UiContext;
class ModalState;

bool _needs_first_run_skins_wizard(UiContext& ui);
void _open_first_run_skins_modal(UiContext& ui);
void _draw_first_run_skins_modal(UiContext& ui, ModalState& m);
// Starts the "SkinsDownload" worker for the wizard's current cancel event (the action rows
// store a fresh one first).
void _start_skins_download(UiContext& ui, ModalState& m);

}  // namespace tavrel
