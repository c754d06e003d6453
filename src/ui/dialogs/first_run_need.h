#pragma once
// Whether a start needs the first-run skins wizard: no "skins" folder beside the program
// and no skin folder named in the settings.

#include <string>
#include <vector>

namespace tavrel {

// True unless base_dir/skins is an existing folder or some entry of skins_dirs is not blank.
// Whether the listed folders exist or hold skins is not looked at.
bool first_run_skins_needed(const std::string& base_dir, const std::vector<std::string>& skins_dirs);

}  // namespace tavrel
