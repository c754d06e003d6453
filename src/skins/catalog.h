#pragma once
// The skin catalogue: every skin file below the skin folders, one record per file and
// controller type, sorted by type and then by lower-cased name; and the lookups that
// the rest of the program makes in it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/types.h"
#include "skins/skin.h"

namespace tavrel {

using SkinList = std::vector<std::shared_ptr<Skin>>;

// Never fails; a missing folder or a bad skin file contributes nothing.
SkinList load_skins(const std::vector<std::string>& skins_dirs, const std::string& base_dir);

SkinList skins_for_type(const SkinList& skins, std::string_view ctrl_type);

// Only the skin on show keeps decoded pictures, and a picture may take megabytes. The
// allocator would keep the pages of pictures let go, so that resident memory followed the
// largest skin shown so far. Skins count the bytes of pixels they let go of; once a skin
// has decoded what it shows (`held` bytes, 0 with no skin on show), the free pages go
// back to the system when what was let go of since the last time exceeds what is held by
// at least TRIM_AFTER_RELEASED_BYTES. Showing a skin of the same size again so costs no
// fresh pages. Loading hands them back too.
inline constexpr std::size_t TRIM_AFTER_RELEASED_BYTES = std::size_t{1} << 20;
void note_released_pictures(std::size_t bytes);
void trim_if_shrunk(std::size_t held);
// How often free pages were handed back since the start.
std::uint64_t memory_trims();

// The settings store keeps skin folders, background references and combo keys in a
// canonical form (trimmed, '/' between segments, "." segments folded): every comparison
// with a stored value and every lookup in a stored map uses that form.

// A skin folder or background reference as the settings store keeps it.
std::string skin_setting_text(std::string_view text);
// The skin's folder as the settings store keeps it (the value of skin_<type>, the key of
// skin_backgrounds).
std::string skin_setting_dir(const Skin& skin);

// The skin whose folder is rel_dir: exact match first, then one of the stored forms, then
// one ignoring letter case; null when none.
std::shared_ptr<Skin> find_skin(const SkinList& skins, std::string_view rel_dir);

// The background that a stored reference (identity, rel_image or name) names; null when none.
const Background* find_background(const Skin& skin, std::string_view ref);

// bg_map: the settings value skin_backgrounds (skin folder -> background reference).
// Entries that are not texts count as absent.
const Background& preferred_background(const Skin& skin, const Json& bg_map);
const Background& preferred_background(const Skin& skin, const std::map<std::string, std::string>& bg_map);

// The background's id in settings keys: identity, else rel_image, else name.
std::string background_id(const Background& background);

// The combo key "rel_dir:bg_id" of the settings maps skin_window_sizes and skin_bg_colors,
// in the form the store keeps it.
std::string background_setting_key(const Skin& skin, const Background& background);
// The same for any folder and background id (older key forms).
std::string background_setting_key(std::string_view rel_dir, std::string_view bg_id);

}  // namespace tavrel
