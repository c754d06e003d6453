#pragma once
// The settings store: the user's choices in "settings.json" beside the executable.
//
// Every key of the defaults table always has a value. Values are normalised when stored
// (canonical paths, clamped colours). Readers take only the data mutex for the copy of
// one value, so they never wait for the disk; writers serialise the whole map under the
// data mutex and write the file under a separate write mutex, one writer at a time, via
// a temporary file that is renamed over the old one. The store never throws at its
// callers: a bad file gives defaults, a failed write keeps the values in memory.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/debug.h"

namespace tavrel {

// Settings values keep the order of map members, as the file lists them.
using SettingsValue = nlohmann::ordered_json;

namespace settings_module {
// The settings module's debug switch, set once at start-up from -d.
inline std::atomic<bool> _debug{false};

template <typename... Args>
void _dbg(const Args&... args) {
  if (_debug.load(std::memory_order_relaxed)) write_debug_line(debug_join(args...));
}
}  // namespace settings_module

// The 27 keys with their defaults, in file order.
const SettingsValue& settings_defaults();

// The most that start-up reads of "settings.json" or the version-1 "config.txt": far more
// than either ever holds, and a bound on what a file in their place can cost.
inline constexpr std::uintmax_t SETTINGS_FILE_MAX_BYTES = 1024 * 1024;

class Settings {
 public:
  // Called (outside the store's locks, on the writing thread) with the reason when a
  // write of the file failed. The owner turns it into the status toast
  // "Could not save settings: " + reason.
  using SaveErrorHook = std::function<void(const std::string& reason)>;

  // Loads the file at path; creates it with the defaults when nothing exists there.
  // `hook` is installed before that first write (see set_save_error_hook).
  explicit Settings(std::string path, SaveErrorHook hook = {});
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Indexed read: the stored value; no value (null) for a key outside the table that
  // was never stored. Returned const so that `settings[k] = v` cannot compile by
  // accident; use set() for the indexed assignment.
  const SettingsValue operator[](std::string_view key) const;

  // The stored value; otherwise `def` when it is not null; otherwise the table default
  // (null outside the table). The caller's default matters only for unknown keys.
  SettingsValue get(std::string_view key, const SettingsValue& def = nullptr) const;

  // Indexed assignment: normalises, stores and rewrites the whole file before returning.
  void set(std::string_view key, const SettingsValue& value);
  // Normalises and stores in memory only; follow with save() to write several at once.
  void set_no_save(std::string_view key, const SettingsValue& value);
  // Rewrites the whole file with the values in memory; false when the write failed
  // (already reported through the debug line and the save-error hook).
  bool save();
  // Read-modify-write of one value as one step, one writer at a time: `change` gets a copy
  // of the stored value (the table default when none is stored) and edits it; when it
  // answers true the result is normalised, stored and the file rewritten, otherwise nothing
  // is written. Two threads that update the same list or map this way never lose each
  // other's change. `change` must not write the store itself. Returns what `change` said.
  bool update(std::string_view key, const std::function<bool(SettingsValue&)>& change);

  // Typed views for readers, by the rules of app/json_value.h. Integers: a boolean reads as
  // 0/1, a real is truncated, a text that spells an integer is read as it; anything else
  // gives the table default (or `fallback` outside the table).
  std::int64_t get_int(std::string_view key, std::int64_t fallback = 0) const;
  // json_truthy of the stored value; a key outside the table that holds nothing: `fallback`.
  bool get_bool(std::string_view key, bool fallback = false) const;
  // The value's text form (a number in decimal, null as the empty text).
  std::string get_text(std::string_view key) const;
  // The text forms of a list's entries; an empty list for anything that is not a list.
  std::vector<std::string> get_text_list(std::string_view key) const;

  void set_save_error_hook(SaveErrorHook hook);
  // Called after every set or set_no_save (outside the store's locks, on the writing
  // thread): a reader that sleeps until what it shows changes is woken by it.
  // The last owner's hook wins; an earlier owner's removal leaves a later one in place.
  void set_change_hook(const void* owner, std::function<void()> hook);
  void clear_change_hook(const void* owner);

  const std::string& path() const { return _path; }

 private:
  void load();
  // Serialises the whole map under the data mutex, then writes it under the write mutex.
  bool _write();
  void _report_save_error(const std::string& reason);

  const std::string _path;
  SettingsValue _data = SettingsValue::object();
  mutable std::mutex _data_mutex;  // held only while one value or a snapshot is copied
  std::mutex _write_mutex;         // taken before _data_mutex; one file write at a time
  SaveErrorHook _save_error_hook;  // guarded by _data_mutex
  std::function<void()> _change_hook;  // guarded by _data_mutex
  const void* _change_hook_owner = nullptr;
  void _changed();
};

// ---- Value normalisers (the store applies them to every value it keeps) ----

// The text form of a value: a text itself; null, false, 0, 0.0 and empty containers the
// empty text; other integers in decimal; true, reals and containers their JSON text.
std::string _text_form(const SettingsValue& value);

// Lexical canonical path: '/' and '\' both separate; drive ("C:") and UNC ("//srv/share")
// prefixes kept; empty and "." segments dropped; ".." folded; '/' written. Empty or
// blank input gives the empty text.
std::string _canon_path_text(const SettingsValue& value);
// Skin-and-background key: split at the first colon, each half canonical.
std::string _canon_skin_combo_key(const SettingsValue& value);
// A list of exactly three integers 0..255; anything else gives [0, 0, 0].
SettingsValue _normalize_rgb_triplet(const SettingsValue& value);
// The value to store under key.
SettingsValue _normalize_value(std::string_view key, const SettingsValue& value);

// Serialises a settings map into the file's exact text: ASCII only with lower-case \u
// escapes, two-space indent, CR LF line ends, no final line end.
std::string settings_file_text(const SettingsValue& data);

}  // namespace tavrel
