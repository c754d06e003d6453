/*
 * Carries settings from a version-1 key=value file into the store. Each recognised key is checked
 * and written with set_no_save under its current name, and one save() at the end writes them all.
 * The alias table resolves the controller type, and that type also decides which skin key the old
 * skin folder goes to.
 */
#include "app/migration.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/paths.h"
#include "app/text_util.h"
#include "platform/file_io.h"

namespace tavrel {

namespace {

struct TypeAlias {
  std::string_view name;
  std::string_view type;
};

// Matched against the trimmed, lowercased type text: "Wii_Classic" becomes "wii_classic" and maps
// to "classiccontroller"; an unlisted type leaves no controller type.
constexpr TypeAlias kControllerTypes[] = {
    {"nes", "nes"},
    {"snes", "snes"},
    {"n64", "n64"},
    {"gamecube", "gamecube"},
    {"classiccontroller", "classiccontroller"},
    {"wii", "classiccontroller"},
    {"wiiclassic", "classiccontroller"},
    {"wiiclassiccontroller", "classiccontroller"},
    {"wiicontroller", "classiccontroller"},
    {"classic_controller", "classiccontroller"},
    {"wii_classic", "classiccontroller"},
    {"wii_classic_controller", "classiccontroller"},
    {"wii_controller", "classiccontroller"},
};

struct IntKey {
  std::string_view name;
  std::int64_t lo, hi;
};

// Each is copied under the same name only when it parses as an integer within [lo, hi]: n64_dz =
// 300 is dropped, and the store keeps what it had.
constexpr IntKey kIntKeys[] = {
    {"n64_dz_en", 0, 1},  {"n64_dz", 0, 255},        {"gc_dz_en", 0, 1},
    {"gc_dz", 0, 255},    {"gc_c_dz_en", 0, 1},      {"gc_c_dz", 0, 255},
    {"show_counters", 0, 1}, {"force_legacy_mode", 0, 1}, {"force_low_baud", 0, 1},
};

}  // namespace

std::string _legacy_port_to_device(const std::string& value) {
  std::string_view text = trim_view(value);
  if (text.empty()) return "";
  if (text.back() == ')') {
    auto open = text.rfind('(');
    if (open != std::string_view::npos) {
      // This is the text between the last '(' and the final ')': "USB Serial (/dev/ttyUSB0)" gives
      // "/dev/ttyUSB0". A nested parenthesis falls through to the next form.
      std::string_view inside = text.substr(open + 1, text.size() - open - 2);
      if (!inside.empty() && inside.find_first_of("()") == std::string_view::npos) {
        std::string_view t = trim_view(inside);
        if (!t.empty()) return std::string(t);
      }
    }
  }
  // Otherwise the part before the first " - " is kept only when it starts with "com" in any case
  // or with "/dev/": "COM4 - USB Serial" gives "COM4", and a bare "ttyUSB0" gives nothing.
  std::string_view primary = text.substr(0, text.find(" - "));
  primary = trim_view(primary);
  if (!primary.empty() && (ascii_lower(primary.substr(0, 3)) == "com" || primary.starts_with("/dev/")))
    return std::string(primary);
  return "";
}

namespace {

const std::string* find(const std::map<std::string, std::string>& kv, std::string_view key) {
  auto it = kv.find(std::string(key));
  return it == kv.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::map<std::string, std::string>> _read_legacy_v1_kv(const std::string& path) {
  // Without waiting, regular files only, and no more than the cap: a FIFO in its place
  // would block the start for good, a link to /dev/zero fill the memory.
  const FileRead file = read_file_capped(path, SETTINGS_FILE_MAX_BYTES);
  if (!file.error.empty() || file.size > SETTINGS_FILE_MAX_BYTES) return std::nullopt;
  std::string text(file.data.begin(), file.data.end());
  if (!is_valid_utf8(text)) return std::nullopt;

  std::map<std::string, std::string> kv;
  std::size_t i = 0;
  // The bound includes text.size() so that a last line without a line end is still read; the break
  // below ends the loop.
  while (i <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trim_view(std::string_view(text).substr(i, end - i));
    auto eq = line.find('=');
    if (!line.empty() && eq != std::string_view::npos)
      kv[std::string(trim_view(line.substr(0, eq)))] = std::string(trim_view(line.substr(eq + 1)));
    if (end == text.size()) break;
    i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return kv;
}

std::map<std::string, std::string> _load_legacy_v1_kv(const std::string& path) {
  return _read_legacy_v1_kv(path).value_or(std::map<std::string, std::string>{});
}

void _migrate_v1_settings_if_needed(Settings& settings, const std::string& app_dir) {
  namespace fs = std::filesystem;
  const std::string legacy_path = join_path(app_dir, "config.txt");
  std::error_code ec;
  // symlink_status counts a dangling link as present; when the status cannot be read, ec is set
  // and the file counts as absent.
  if (!fs::exists(fs::symlink_status(legacy_path, ec))) return;

  auto read = _read_legacy_v1_kv(legacy_path);
  // An unreadable file (or a folder of that name) may still hold the user's settings:
  // leave it where it is.
  if (!read) return;
  const auto& kv = *read;
  // A readable file with no key lines carries nothing, so it is removed without saving.
  if (kv.empty()) {
    fs::remove(legacy_path, ec);
    return;
  }

  for (const IntKey& k : kIntKeys) {
    const std::string* v = find(kv, k.name);
    if (!v) continue;
    auto n = parse_int_text(*v);
    if (n && *n >= k.lo && *n <= k.hi) settings.set_no_save(k.name, *n);
  }
  if (const std::string* v = find(kv, "show_menu")) {
    // Renamed to show_adapter_menu; any non-zero integer is stored as 1.
    if (auto n = parse_int_text(*v, true)) settings.set_no_save("show_adapter_menu", *n != 0 ? 1 : 0);
  }
  if (const std::string* v = find(kv, "menu_font_size")) {
    auto n = parse_int_text(*v);
    if (n && *n >= 10 && *n <= 30) settings.set_no_save("adapter_menu_font_size", *n);
  }
  if (const std::string* v = find(kv, "port")) {
    std::string dev = _legacy_port_to_device(*v);
    if (!dev.empty()) settings.set_no_save("port", dev);
  }

  std::string_view ctrl;
  if (const std::string* v = find(kv, "type")) {
    std::string key = ascii_lower(trim_view(*v));
    for (const TypeAlias& t : kControllerTypes)
      if (t.name == key) ctrl = t.type;
  }
  const std::string* skin_v = find(kv, "skin_dir");
  const std::string* bg_v = find(kv, "background_image");
  std::string skin_dir = skin_v ? trim_copy(*skin_v) : "";
  std::string bg_rel = bg_v ? trim_copy(*bg_v) : "";
  // The skin folder and background are kept only with a recognised type, since the skin key is
  // named after it: type = wii with skin_dir = skins/x sets skin_classiccontroller.
  if (!ctrl.empty()) {
    settings.set_no_save("last_controller_type", std::string(ctrl));
    if (!skin_dir.empty()) {
      settings.set_no_save("skin_" + std::string(ctrl), skin_dir);
      if (!bg_rel.empty()) {
        // The background joins the existing map, keyed by the skin folder text; set_no_save passes
        // the map through the store's skin_backgrounds normalisation.
        SettingsValue bgs = settings.get("skin_backgrounds");
        if (!bgs.is_object()) bgs = SettingsValue::object();
        bgs[skin_dir] = bg_rel;
        settings.set_no_save("skin_backgrounds", bgs);
      }
    }
  }

  // The old file goes only once its settings are safely in settings.json.
  if (settings.save()) fs::remove(legacy_path, ec);
}

}  // namespace tavrel
