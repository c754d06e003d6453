#pragma once
// File-system services of the skin loader. Skin files are often written on Windows,
// where letter case in file names does not matter; the loader finds such files here
// with a case-insensitive lookup. Paths are handled lexically (no symlink resolving),
// with '/' separators.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::case_path {

bool exists(const std::string& path);  // anything at all: file, folder, device
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);  // follows a link

// Joined to the working folder when relative, then normalised lexically.
std::string absolute(const std::string& path);
// Lexical normal form: '.' and '..' folded, repeated separators merged, no trailing '/'.
std::string normalize(const std::string& path);
// b as it is when absolute, else a/b.
std::string join(const std::string& a, const std::string& b);
// Lexical relative path from folder `base` to `target` ("." for the same folder).
std::string relative(const std::string& base, const std::string& target);
// The folder part of a path ("." when it has none).
std::string parent(const std::string& path);
// The last component of a path.
std::string file_name(const std::string& path);
// Lower-case extension without the dot ("" when none).
std::string extension_lower(const std::string& path);

// Case folding used to compare file names (Unicode where the name is UTF-8).
std::string fold_case(const std::string& name);
// Unicode lower-case mapping where the text is UTF-8, else ASCII lower case.
std::string lower_text(const std::string& text);

// The path itself when something exists there, else an existing path that differs
// from it only in the letter case of its components, else nothing. Among several
// candidates in one folder the first in name order wins.
std::optional<std::string> find_ignoring_case(const std::string& path);

// The whole content of a regular file of at most max_bytes bytes; nothing otherwise.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::uintmax_t max_bytes);

// Walks the tree below root top-down, depth first: for each folder, visit(folder,
// file names sorted) first, then its subfolders in name order. Links to folders are
// not followed; a folder that cannot be listed is passed over.
void walk(const std::string& root,
          const std::function<void(const std::string& folder, const std::vector<std::string>& files)>& visit);

}  // namespace tavrel::case_path
