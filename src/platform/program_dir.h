#pragma once
// The program directory: the folder of the running executable. It holds the read-only
// resources (font, icon, images) and the files the program writes (settings.json,
// skins, firmware), so that the program is portable: copy the folder, keep the state.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// Absolute path of the folder that holds the executable, without a trailing '/'.
std::string app_base_dir();

// app_base_dir() joined with rel ("images/icon.png"); the file need not exist.
std::string resource_path(const std::string& rel);

// Replaces the file at path with data so that a reader (or the next start after a crash)
// sees either the old content or the new, never a part: the data goes to a fresh
// temporary file in the same folder, is flushed to disk, and is renamed over the target.
// Creates missing parent folders. Refuses to replace an existing file that the user may
// not write (a read-only settings file stays as it is). Writes through a symbolic link
// to the file it names. Returns the reason on failure; the old file is then untouched and
// no temporary file remains.
std::optional<std::string> write_file_atomic(const std::string& path, std::string_view data);

// Test seam: while set, write_file_atomic fails just before the rename, as a crash
// between writing and renaming would.
void set_atomic_write_fail_before_rename_for_tests(bool fail);

}  // namespace tavrel
