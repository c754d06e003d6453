#pragma once
// The update-available dialog ("update_available"): a newer program version, its release
// notes in the changelog box, a link to its page, OK / Skip This Version and the check box
// that turns the start-up check off.

#include "app/types.h"

namespace tavrel {

struct UiContext;
class ModalState;

bool _is_skipped_app_update(UiContext& ui, const Json& info);
void _open_update_modal(UiContext& ui, const Json& info);
void _draw_update_available_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
