#pragma once
// Unpacking a ZIP archive held in memory into a folder, for the example-skins download.
// The archive comes from the network, so every entry is checked on its own before
// anything is written: names are read strictly by their encoding flag (UTF-8 or IBM code
// page 437); absolute names, drive letters, ".." escapes and backslash-separated escapes
// are skipped, and so are names too long or too deep for a skin collection; symbolic links
// are never created or followed; the total unpacked size and the number of entries are
// capped; each entry's CRC-32 is checked as it is read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

struct ZipLimits {
  std::uint64_t max_total_bytes = 256ull * 1024 * 1024;  // unpacked, all entries together
  std::uint64_t max_entries = 10000;                     // entries in the central directory
};

struct ZipUnpackResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;        // for the user, when neither ok nor cancelled
  int files_written = 0;
  int entries_skipped = 0;  // unsafe names and symbolic links
};

// Entry names beyond these are skipped. Neither cap above counts the folders that entry
// paths make: without a bound on depth, an archive within the size cap could make
// millions of them.
constexpr std::size_t ZIP_MAX_NAME_BYTES = 1024;  // the name as the archive holds it
constexpr std::size_t ZIP_MAX_DEPTH = 32;         // segments of the path it lands at

// The entry's path below the target folder ('/'-separated, normalised), or nothing when
// the name must not be written: empty, absolute, with a drive, escaping by "..", holding
// a NUL, longer than ZIP_MAX_NAME_BYTES or landing deeper than ZIP_MAX_DEPTH segments.
// Both '/' and '\' separate.
std::optional<std::string> zip_entry_target(std::string_view name);

// Unpacks `data` into `folder`, which must exist. `progress(done, count)` is called after
// each file entry; `cancelled` is asked before each entry. A failure or a cancel stops at
// once; what was written stays (the caller unpacks into a folder of its own and removes it).
ZipUnpackResult unpack_zip(std::string_view data, const std::string& folder, const ZipLimits& limits = {},
                           const std::function<bool()>& cancelled = {},
                           const std::function<void(int done, int count)>& progress = {});

// Unpacks `data` into the folder `target` as one step for the user: everything goes first
// into a new temporary folder beside it (TempFolder, atomic_file.h), which becomes `target`
// (or is merged into an existing `target`, files of the same name replaced) only when the
// whole archive unpacked. A failure or a cancel removes the temporary folder: no partial
// folder is left. Temporary folders that crashed runs left beside `target` go first.
ZipUnpackResult unpack_zip_to_folder(std::string_view data, const std::string& target, const ZipLimits& limits = {},
                                     const std::function<bool()>& cancelled = {},
                                     const std::function<void(int done, int count)>& progress = {});

}  // namespace tavrel
