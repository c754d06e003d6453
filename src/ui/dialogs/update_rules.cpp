/*
 * Decides whether an update offer is suppressed: a skipped program version, a firmware version
 * skipped for its device, or never when the adapter reports the forced firmware version.
 */
#include "ui/dialogs/update_rules.h"

#include "app/text_util.h"

namespace tavrel {

std::string offer_text(const Json& info, const char* key) {
  if (!info.is_object()) return "";
  auto it = info.find(key);
  if (it == info.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

bool app_update_skipped(const Json& info, const std::string& skip_setting) {
  std::string ver = offer_text(info, "version");
  return !ver.empty() && ver == skip_setting;
}

// Surrounding white space in the reported version is ignored; any other difference is not.
bool fw_update_forced(const std::string& device_version) { return trim_copy(device_version) == FORCED_FW_VERSION; }

bool fw_update_skipped(const Json& info, const std::string& device_version, const Json& skip_map) {
  // Checked first, so a forced version is offered even when the skip map names it.
  if (fw_update_forced(device_version)) return false;
  std::string version = offer_text(info, "version");
  if (version.empty() || !skip_map.is_object()) return false;
  auto it = skip_map.find(offer_text(info, "device"));
  if (it == skip_map.end()) return false;
  // The entry is read as text the same way offer_text reads offer fields.
  std::string entry = it->is_string() ? it->get<std::string>() : (it->is_null() ? "" : it->dump());
  return entry == version;
}

}  // namespace tavrel
