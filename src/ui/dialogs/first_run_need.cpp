/*
 * Decides the first-run wizard from the filesystem and the settings list alone.
 */
#include "ui/dialogs/first_run_need.h"

#include <filesystem>

namespace tavrel {

bool first_run_skins_needed(const std::string& base_dir, const std::vector<std::string>& skins_dirs) {
  std::error_code ec;
  // The error_code overload makes a failed lookup count as no folder instead of throwing.
  if (std::filesystem::is_directory(std::filesystem::path(base_dir) / "skins", ec)) return false;
  for (const std::string& d : skins_dirs)
    if (d.find_first_not_of(" \t\r\n\f\v") != std::string::npos) return false;
  return true;
}

}  // namespace tavrel
