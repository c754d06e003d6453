/*
 * Finds skins under a list of folders, orders them, and looks up skins and backgrounds by the
 * texts the settings keep. load_skins reads each distinct folder, load_folder builds one Skin per
 * controller type from every skin.xml it finds, and the result is sorted by type and name. The
 * lookups try exact texts first, then their canonical settings form, and the setting keys are
 * built in the same canonical form. A pair of counters tracks freed picture bytes and the memory
 * trims they lead to.
 */
#include "skins/catalog.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "app/settings.h"
#include "platform/case_path.h"
#include "platform/memory_trim.h"

namespace tavrel {

namespace {

// Relaxed atomics: each counter is read and changed on its own.
std::atomic<std::uint64_t> trims{0};
std::atomic<std::size_t> released_since_trim{0};

void trim() {
  trim_free_memory();
  trims.fetch_add(1, std::memory_order_relaxed);
}

std::string lower_name(const std::string& s) { return case_path::lower_text(s); }

void load_folder(const std::string& d_abs, const std::string& base_dir, SkinList& out) {
  case_path::walk(d_abs, [&](const std::string& folder, const std::vector<std::string>& files) {
    for (const auto& f : files) {
      // The file name is matched without regard to case, so SKIN.XML counts.
      if (case_path::fold_case(f) != "skin.xml") continue;
      const std::string xml_path = case_path::join(folder, f);
      auto skin = std::make_shared<Skin>(xml_path, base_dir);
      if (!skin->success) continue;
      if (skin->supported_types.size() <= 1) {
        out.push_back(std::move(skin));
        continue;
      }
      // The types are copied out before the untyped skin is freed, and the file is then read again
      // once per type. A type that fails is left out.
      const std::vector<std::string> types = skin->supported_types;
      skin.reset();
      for (const auto& t : types) {
        auto typed = std::make_shared<Skin>(xml_path, base_dir, t);
        if (typed->success) out.push_back(std::move(typed));
      }
    }
  });
}

}  // namespace

SkinList load_skins(const std::vector<std::string>& skins_dirs, const std::string& base_dir) {
  SkinList result;
  std::set<std::string> seen_dirs;
  for (const auto& entry : skins_dirs) {
    try {
      // Folder lists written on Windows use '\' between folder names.
      std::string unified = entry;
      std::replace(unified.begin(), unified.end(), '\\', '/');
      const std::string d_abs = case_path::absolute(case_path::join(base_dir, unified));
      const std::string d_norm = case_path::lower_text(case_path::normalize(d_abs));
      // Folders are compared by lowercased, normalised absolute path, so a folder listed twice, or
      // in another case, is read once.
      if (!seen_dirs.insert(d_norm).second) continue;
      if (!case_path::is_directory(d_abs)) continue;
      load_folder(d_abs, base_dir, result);
    } catch (const std::exception&) {
      // What this folder gave so far stays; the next folder is read as usual.
    }
  }
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<std::size_t> order(result.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    order[i] = i;
    keys.emplace_back(result[i]->type, lower_name(result[i]->name));
  }
  // The sort is stable on (type, lowercased name), so equal keys keep the order in which the
  // folders were read.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  SkinList sorted;
  sorted.reserve(result.size());
  for (std::size_t i : order) sorted.push_back(result[i]);
  // Checking the images decoded each of them once and let it go; the allocator would keep
  // the freed pages of those pictures for the life of the program.
  trim();
  return sorted;
}

void note_released_pictures(std::size_t bytes) { released_since_trim.fetch_add(bytes, std::memory_order_relaxed); }

void trim_if_shrunk(std::size_t held) {
  // Each call takes and zeroes the released count, whether or not it trims.
  const std::size_t released = released_since_trim.exchange(0, std::memory_order_relaxed);
  // Trims only when the bytes released exceed those still held by at least
  // TRIM_AFTER_RELEASED_BYTES. A released count below the held count is forgotten.
  if (released >= held && released - held >= TRIM_AFTER_RELEASED_BYTES) trim();
}

std::uint64_t memory_trims() { return trims.load(std::memory_order_relaxed); }

SkinList skins_for_type(const SkinList& skins, std::string_view ctrl_type) {
  SkinList out;
  for (const auto& s : skins) {
    // Null entries are skipped.
    if (s && s->type == ctrl_type) out.push_back(s);
  }
  return out;
}

std::string skin_setting_text(std::string_view text) { return _canon_path_text(SettingsValue(std::string(text))); }

std::string skin_setting_dir(const Skin& skin) { return skin_setting_text(skin.rel_dir); }

std::shared_ptr<Skin> find_skin(const SkinList& skins, std::string_view rel_dir) {
  // Three passes, each answering the first match in list order: exact rel_dir, then the canonical
  // settings text, then the canonical text ignoring case.
  for (const auto& s : skins) {
    if (s && s->rel_dir == rel_dir) return s;
  }
  const std::string canon = skin_setting_text(rel_dir);
  for (const auto& s : skins) {
    if (s && skin_setting_dir(*s) == canon) return s;
  }
  const std::string canon_lower = lower_name(canon);
  for (const auto& s : skins) {
    if (s && lower_name(skin_setting_dir(*s)) == canon_lower) return s;
  }
  return nullptr;
}

const Background* find_background(const Skin& skin, std::string_view ref) {
  // An empty reference finds nothing.
  if (ref.empty()) return nullptr;
  for (const auto& bg : skin.backgrounds) {
    if (bg.identity == ref || bg.rel_image == ref || bg.name == ref) return &bg;
  }
  // The second pass compares canonical forms and skips empty ids, so an empty name cannot match.
  const std::string canon = skin_setting_text(ref);
  if (canon.empty()) return nullptr;
  for (const auto& bg : skin.backgrounds) {
    for (const std::string* id : {&bg.identity, &bg.rel_image, &bg.name})
      if (!id->empty() && skin_setting_text(*id) == canon) return &bg;
  }
  return nullptr;
}

namespace {

const Background& pick_background(const Skin& skin, const std::string& ref) {
  const Background* bg = find_background(skin, ref);
  // Falls back to the first background, so the skin must have at least one.
  return bg ? *bg : skin.backgrounds.front();
}

}  // namespace

const Background& preferred_background(const Skin& skin, const Json& bg_map) {
  std::string ref;
  // A map that is not an object, or a value that is not a string, falls back to the first
  // background. The key is tried as rel_dir first, then in its canonical form.
  if (bg_map.is_object()) {
    auto it = bg_map.find(skin.rel_dir);
    if (it == bg_map.end()) it = bg_map.find(skin_setting_dir(skin));
    if (it != bg_map.end() && it->is_string()) ref = it->get<std::string>();
  }
  return pick_background(skin, ref);
}

const Background& preferred_background(const Skin& skin, const std::map<std::string, std::string>& bg_map) {
  auto it = bg_map.find(skin.rel_dir);
  if (it == bg_map.end()) it = bg_map.find(skin_setting_dir(skin));
  // The same lookup as the Json form, for the settings map held as texts.
  return pick_background(skin, it == bg_map.end() ? std::string() : it->second);
}

std::string background_id(const Background& background) {
  // Prefers identity, then rel_image, then name, taking the first that is not empty.
  if (!background.identity.empty()) return background.identity;
  if (!background.rel_image.empty()) return background.rel_image;
  return background.name;
}

std::string background_setting_key(std::string_view rel_dir, std::string_view bg_id) {
  // Made exactly as the store makes the keys it keeps: the whole key split at its first
  // colon, each half canonical.
  return _canon_skin_combo_key(SettingsValue(std::string(rel_dir) + ":" + std::string(bg_id)));
}

std::string background_setting_key(const Skin& skin, const Background& background) {
  return background_setting_key(skin.rel_dir, background_id(background));
}

}  // namespace tavrel
