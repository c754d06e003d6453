#pragma once
// What the two update offers (program and firmware) share: the changelog taken from an
// offer, the width their running text wraps to, and how they open.

#include <memory>
#include <string>

#include "app/types.h"
#include "render/legacy_modal.h"

namespace tavrel {

struct UiContext;

// The offer's "changelog" when it is a list, else an empty list.
Json offer_changelog(const Json& info);

// The width pass: the design width that running text wraps to in a panel panel_w wide
// with pad on each side, at the scale of a 260-pixel-high panel.
int offer_wrap_width(UiContext& ui, int panel_w, int pad);

// An offer dialog: closed only by its buttons, its wheel scrolls the changelog box.
std::shared_ptr<LegacyModal> make_offer_modal(const std::string& type, const Json& state, LegacyModal::DrawFn draw);

}  // namespace tavrel
