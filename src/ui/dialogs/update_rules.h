#pragma once
// When an automatic update offer is not shown: the program version the user skipped, the
// firmware version skipped per device, and the one firmware version whose update is forced.

#include <string>

#include "app/types.h"

namespace tavrel {

// The firmware version that must be updated: offers for it are never skipped and its
// dialog cannot be declined.
inline constexpr const char* FORCED_FW_VERSION = "V1.10.0";

// A field of an offer as text: the empty text when missing or null, a text as it is,
// anything else in its JSON form.
std::string offer_text(const Json& info, const char* key);

// The offer's version equals the skipped one exactly; an offer without version never is.
bool app_update_skipped(const Json& info, const std::string& skip_setting);
// The adapter's reported version, trimmed, is exactly the forced one.
bool fw_update_forced(const std::string& device_version);
// Skipped when not forced and the skip map's entry for the offer's device equals the
// offered version (a non-empty one).
bool fw_update_skipped(const Json& info, const std::string& device_version, const Json& skip_map);

}  // namespace tavrel
