#pragma once
// One-time carry-over of the first version's "config.txt" into the settings store.

#include <map>
#include <optional>
#include <string>

#include "app/settings.h"

namespace tavrel {

// Copies the version-1 settings that still mean something into `settings`, saves the
// store once and deletes "config.txt" from app_dir. Start-up calls it only when
// "settings.json" did not exist. The old file is deleted only after the migrated
// settings were written; an unreadable one is left alone (it may still hold settings).
void _migrate_v1_settings_if_needed(Settings& settings, const std::string& app_dir);

// Reads "key = value" lines (LF, CR or CR LF line ends; split at the first '='; key and
// value trimmed; later lines replace earlier ones). nullopt when the file cannot be read
// to its end, is no regular file, holds more than SETTINGS_FILE_MAX_BYTES or is not UTF-8.
std::optional<std::map<std::string, std::string>> _read_legacy_v1_kv(const std::string& path);
// The same, with an unreadable file read as an empty map.
std::map<std::string, std::string> _load_legacy_v1_kv(const std::string& path);

// The serial device that a version-1 port entry names, or the empty text. Entries of the
// forms "Name (device)" and "device - Name" are understood. A Windows name such as "COM4"
// is kept as written: start-up finds no such port and stays disconnected, as for any
// port that is not present.
std::string _legacy_port_to_device(const std::string& value);

}  // namespace tavrel
