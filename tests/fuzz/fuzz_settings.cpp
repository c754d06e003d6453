// "settings.json" as a user may hand-edit it: arbitrary bytes are written as the file in
// a folder of its own, the store loads it, and every key is read back through the
// store's getters the way the program reads it.
//
// The store promises that every table key always holds a value of its default's kind in
// normalised form, that loading never rewrites an existing file, that nothing it does
// throws, and that the file it writes loads back to the same values.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/json_limits.h"
#include "app/paths.h"
#include "app/settings.h"
#include "fuzz_check.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace tavrel;

namespace {

using test::read_file;
using test::write_file;

// One folder per process, removed at exit.
const fs::path& work_dir() {
  static const test::TempDir dir("tavrel-fuzz-settings-");
  return dir.path();
}

bool is_integer(const SettingsValue& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// Whether a value holds a number that the file cannot spell (it is written as null).
bool has_non_finite(const SettingsValue& v) {
  if (v.is_number_float()) return !std::isfinite(v.get<double>());
  if (v.is_array() || v.is_object())
    for (const auto& e : v)
      if (has_non_finite(e)) return true;
  return false;
}

void check_canonical_path(const std::string& p) {
  CHECK(p == _canon_path_text(SettingsValue(p)));
  CHECK(p.find('\\') == std::string::npos);
}

// Every table key: the kind of its default, in normalised form.
void check_table_values(const Settings& s) {
  const SettingsValue& defaults = settings_defaults();
  for (const auto& [key, def] : defaults.items()) {
    const SettingsValue v = s[key];
    CHECK(s.get(key) == v);
    if (def.is_string()) CHECK(v.is_string());
    if (def.is_boolean()) CHECK(v.is_boolean());
    if (is_integer(def)) CHECK(is_integer(v) || v.is_boolean());
    if (def.is_array()) CHECK(v.is_array());
    if (def.is_object()) CHECK(v.is_object());
    CHECK(_normalize_value(key, v) == v);
  }

  const SettingsValue dirs = s["skins_dirs"], backgrounds = s["skin_backgrounds"], colours = s["skin_bg_colors"],
                      sizes = s["skin_window_sizes"], skips = s["skip_fw_update_versions"];
  for (const auto& dir : dirs) {
    CHECK(dir.is_string() && !dir.get<std::string>().empty());
    check_canonical_path(dir.get<std::string>());
  }
  for (const char* key : {"skin_nes", "skin_snes", "skin_n64", "skin_gamecube", "skin_classiccontroller"})
    check_canonical_path(s[key].get<std::string>());
  for (const auto& [folder, id] : backgrounds.items()) {
    CHECK(!folder.empty() && id.is_string());
    check_canonical_path(folder);
    check_canonical_path(id.get<std::string>());
  }
  for (const auto& [key, colour] : colours.items()) {
    CHECK(key == _canon_skin_combo_key(SettingsValue(key)));
    CHECK(colour.is_array() && colour.size() == 3);
    for (const auto& c : colour) CHECK(is_integer(c) && c.get<std::int64_t>() >= 0 && c.get<std::int64_t>() <= 255);
  }
  for (const auto& [key, size] : sizes.items()) CHECK(key == _canon_skin_combo_key(SettingsValue(key)));
  for (const auto& [device, version] : skips.items()) CHECK(version.is_string());
}

// The reads of the program: typed getters with the callers' own defaults.
void read_like_the_program(const Settings& s) {
  for (const char* key : {"n64_dz_en", "n64_dz", "gc_dz_en", "gc_dz", "gc_c_dz_en", "gc_c_dz", "show_adapter_menu",
                          "adapter_menu_font_size", "show_counters", "force_legacy_mode", "force_low_baud"}) {
    const SettingsValue v = s[key];
    const std::int64_t n = s.get_int(key);
    if (v.is_boolean())
      CHECK(n == v.get<bool>());
    else if (v.is_number_unsigned())
      CHECK(static_cast<std::uint64_t>(n) == std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
    else
      CHECK(n == v.get<std::int64_t>());
    CHECK(s.get_bool(key) == (n != 0));
  }
  for (const char* key : {"show_startup_help", "disable_update_check", "disable_fw_update_check"})
    CHECK(s.get_bool(key, true) == s[key].get<bool>());
  for (const char* key : {"port", "last_controller_type", "skin_nes", "skin_snes", "skin_n64", "skin_gamecube",
                          "skin_classiccontroller", "skip_app_update_version"})
    CHECK(s.get_text(key) == s[key].get<std::string>());
  const std::vector<std::string> dirs = s.get_text_list("skins_dirs");
  CHECK(dirs.size() == s["skins_dirs"].size());
  const std::vector<std::string> used = _dedupe_skin_dirs_for_use(dirs);
  CHECK(used.size() <= dirs.size() && (dirs.empty() || !used.empty()));
  for (const char* key : {"skin_backgrounds", "skin_window_sizes", "skin_bg_colors", "skip_fw_update_versions"})
    CHECK(s.get(key, SettingsValue::object()).is_object());
}

// The file text: printable ASCII and CR LF line ends, none after the closing brace.
void check_file_text(const std::string& text) {
  CHECK(!text.empty() && text.back() == '}');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    CHECK((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n');
    if (c == '\n') CHECK(i > 0 && text[i - 1] == '\r');
    if (c == '\r') CHECK(i + 1 < text.size() && text[i + 1] == '\n');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  const fs::path file = dir / "settings.json";
  const fs::path again = dir / "settings-again.json";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  write_file(file, bytes);

  Settings s(file.string());
  // Loading never rewrites a file that exists.
  CHECK(read_file(file) == bytes);
  check_table_values(s);
  read_like_the_program(s);

  // What the store would write: the table keys, then the file's other members as the
  // store holds them.
  SettingsValue snapshot = SettingsValue::object();
  for (const auto& [key, def] : settings_defaults().items()) snapshot[key] = s[key];
  SettingsValue parsed;
  try {
    parsed = SettingsValue::parse(bytes, refuse_deep_json, false);
  } catch (const JsonTooDeep&) {
  }
  if (parsed.is_object()) {
    for (const auto& [key, v] : parsed.items()) {
      // Normalising a normalised value changes nothing, whatever the file held.
      const SettingsValue once = _normalize_value(key, v);
      CHECK(_normalize_value(key, once) == once);
      if (!snapshot.contains(key)) snapshot[key] = s[key];
    }
  }
  const std::string text = settings_file_text(snapshot);
  check_file_text(text);

  // ... loads back to the same values.
  write_file(again, text);
  Settings reloaded(again.string());
  for (const auto& [key, v] : snapshot.items()) {
    if (has_non_finite(v)) continue;
    CHECK(reloaded[key] == v);
  }

  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(again, ec);
  return 0;
}
