#pragma once
// The skin catalogue: every skin file below the skin folders, one record per file and
// controller type, sorted by type and then by lower-cased name; and the lookups that
// the rest of the program makes in it.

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

// Exact rel_dir match first, then one ignoring letter case; null when none.
std::shared_ptr<Skin> find_skin(const SkinList& skins, std::string_view rel_dir);

// bg_map: the settings value skin_backgrounds (skin folder -> background reference).
// Entries that are not texts count as absent.
const Background& preferred_background(const Skin& skin, const Json& bg_map);
const Background& preferred_background(const Skin& skin, const std::map<std::string, std::string>& bg_map);

// The background's id in settings keys: identity, else rel_image, else name.
std::string background_id(const Background& background);

// The combo key "rel_dir:bg_id" of the settings maps skin_window_sizes and skin_bg_colors.
std::string background_setting_key(const Skin& skin, const Background& background);

}  // namespace tavrel
