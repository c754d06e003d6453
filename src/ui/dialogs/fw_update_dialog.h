#pragma once
// The firmware update offer ("fw_update_available"), normal and forced: a newer adapter
// firmware with its release notes; the forced variant (an adapter on the forced version)
// can only be answered by updating, from the download or from a file.

#include "app/types.h"

namespace tavrel {

struct UiContext;
class ModalState;

// The open dialog is the forced firmware offer: it stays until answered, so no other
// opener replaces it.
bool forced_fw_offer_showing(const UiContext& ui);

bool _is_skipped_fw_update(UiContext& ui, const Json& info);
void _open_fw_update_modal(UiContext& ui, const Json& info);
void _draw_fw_update_available_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
