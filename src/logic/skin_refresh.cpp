// Reloading the skin catalogue after the skin folders changed: prune the per-skin
// settings that name vanished skins, bring colour keys of older forms to combo keys, save
// once when anything changed, and hand the new catalogue to the render thread.

#include <exception>
#include <set>
#include <stdexcept>

#include "app/paths.h"
#include "app/settings.h"
#include "app/shared_state.h"
#include "logic/event_values.h"
#include "logic/logic_thread.h"
#include "platform/program_dir.h"
#include "skins/catalog.h"

namespace tavrel {

namespace {

constexpr Rgb INFO_COLOR{180, 220, 255};
constexpr Rgb FAILURE_COLOR{220, 80, 80};

constexpr const char* CHOSEN_SKIN_KEYS[] = {"skin_nes", "skin_snes", "skin_n64", "skin_gamecube",
                                            "skin_classiccontroller"};

// A stored map; a missing value is an empty map, anything else that is not a map fails
// the refresh.
SettingsValue stored_map(const Settings& settings, const char* key) {
  SettingsValue v = settings.get(key);
  if (v.is_null()) return SettingsValue::object();
  if (!v.is_object()) throw std::runtime_error(std::string("setting ") + key + " is not a map");
  return v;
}

// Entry order does not count.
bool same_map(const SettingsValue& a, const SettingsValue& b) { return Json(a) == Json(b); }

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

const Background* background_named(const Skin& skin, const std::string& bg_token) {
  if (const Background* bg = find_background(skin, bg_token)) return bg;
  if (all_digits(bg_token)) {
    // A position from an older form of the key; leading zeros allowed, huge values miss.
    std::size_t idx = 0;
    for (char c : bg_token) {
      idx = idx * 10 + static_cast<std::size_t>(c - '0');
      if (idx >= skin.backgrounds.size()) return nullptr;
    }
    return &skin.backgrounds[idx];
  }
  return nullptr;
}

}  // namespace

void LogicThread::_refresh_skins_from_settings() {
  try {
    const std::string base_dir = app_base_dir();
    const std::vector<std::string> dirs_raw = _settings.get_text_list("skins_dirs");
    const std::vector<std::string> dirs_use = _dedupe_skin_dirs_for_use(dirs_raw);
    SkinList new_skins = load_skins(dirs_use, base_dir);

    // Skin folders in the form the store keeps them, which is the form of every stored
    // key and value compared with them below.
    std::set<std::string> valid_rel_dirs;
    for (const auto& skin : new_skins) valid_rel_dirs.insert(skin_setting_dir(*skin));

    // Backgrounds chosen per skin folder.
    const SettingsValue old_bg_map = stored_map(_settings, "skin_backgrounds");
    SettingsValue bg_map = SettingsValue::object();
    for (const auto& [k, v] : old_bg_map.items())
      if (valid_rel_dirs.count(k)) bg_map[k] = v;
    _settings.set_no_save("skin_backgrounds", bg_map);

    // Window sizes: keys of the older rel_dir:rel_image form survive while their skin exists.
    const SettingsValue old_window_sizes = stored_map(_settings, "skin_window_sizes");
    SettingsValue window_sizes = SettingsValue::object();
    for (const auto& [k, v] : old_window_sizes.items())
      if (valid_rel_dirs.count(k.substr(0, k.find(':')))) window_sizes[k] = v;
    _settings.set_no_save("skin_window_sizes", window_sizes);

    // Colours, re-keyed to the combo key of the background they name.
    const SettingsValue old_bg_colors = stored_map(_settings, "skin_bg_colors");
    SettingsValue bg_colors = SettingsValue::object();
    for (const auto& [old_key, color] : old_bg_colors.items()) {
      const std::size_t colon = old_key.find(':');
      if (colon == std::string::npos) continue;
      const std::string skin_dir = old_key.substr(0, colon);
      const std::string bg_token = old_key.substr(colon + 1);
      const Skin* skin = nullptr;
      for (const auto& s : new_skins)
        if (skin_setting_dir(*s) == skin_dir) {
          skin = s.get();
          break;
        }
      if (!skin) continue;
      if (const Background* chosen = background_named(*skin, bg_token))
        bg_colors[background_setting_key(*skin, *chosen)] = color;
    }
    _settings.set_no_save("skin_bg_colors", bg_colors);

    bool changed = !same_map(bg_map, old_bg_map) || !same_map(window_sizes, old_window_sizes) ||
                   !same_map(bg_colors, old_bg_colors);

    for (const char* key : CHOSEN_SKIN_KEYS) {
      const std::string chosen = _settings.get_text(key);
      if (!chosen.empty() && !valid_rel_dirs.count(chosen)) {
        _settings.set_no_save(key, "");
        changed = true;
      }
    }
    if (changed) _settings.save();

    std::string active_ctrl = _shared.with_lock([](SharedState& s) { return s.ctrl_type; });
    if (active_ctrl.empty()) active_ctrl = _settings.get_text("last_controller_type");

    _render.request_catalog_refresh(new_skins, active_ctrl);
    _set_status("Skin directories updated (" + std::to_string(dirs_raw.size()) + " entries).", INFO_COLOR, 2.0);
  } catch (const std::exception& e) {
    _set_status(std::string("Failed to refresh skins: ") + e.what(), FAILURE_COLOR, 3.0);
  }
}

}  // namespace tavrel
