#pragma once
// Lexical path helpers shared by the settings store, start-up and the skin loader.
// Settings and skin files may come from Windows installs, so both '/' and '\' separate
// segments; the results always use '/'. Nothing here touches the file system.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Lexical normalisation without trimming: separators unified to '/', a drive ("C:") or
// UNC ("//server/share") prefix and a root separator kept, empty and "." segments
// dropped, ".." removing the segment before it (dropped right after a root, kept at the
// start of a relative path), no trailing separator. An empty result is ".".
std::string normalize_path_lexical(std::string_view path);

// Whether the text begins with a drive ("C:"), which the normalisation keeps as a prefix.
bool has_drive_prefix(std::string_view path);

// The parts of that normalisation, for callers that go on working on the segments.
struct LexicalPath {
  std::string prefix;                      // "X:" or "//server/share", with '/' separators
  bool root = false;                       // a separator follows the prefix (or starts the path)
  std::deque<std::string_view> segments;   // views into the text that was split
};
LexicalPath split_path_lexical(std::string_view path);
// The text of split parts: "." when no prefix, root or segment is left.
std::string join_path_lexical(const LexicalPath& path);

// True for a path that does not depend on a base directory: a root separator, a drive
// prefix or a UNC prefix at the start.
bool is_absolute_path(std::string_view path);

// rel when it is absolute, otherwise base + '/' + rel (no normalisation).
std::string join_path(std::string_view base, std::string_view rel);

// The key under which two spellings of one folder compare equal: the lexical
// normalisation, case-folded.
std::string path_fold_key(std::string_view path);

// The skin folder list with repeated folders removed (key: path_fold_key of the entry's
// text as written, not resolved and not trimmed); the first spelling is kept, in order.
std::vector<std::string> _dedupe_skin_dirs_for_use(const std::vector<std::string>& skins_dirs);

}  // namespace tavrel
