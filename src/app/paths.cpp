/*
 * prefix_length finds a drive or UNC prefix, and split_path_lexical turns a path into a prefix, a
 * root flag and resolved segments. join_path_lexical writes those parts back with '/'.
 * normalize_path_lexical runs split and join together, and path_fold_key case-folds that result
 * for comparing folders. The segments are views into the split text, so that text must outlive the
 * LexicalPath.
 */
#include "app/paths.h"

#include <unordered_set>

#include "platform/gtk_text.h"

namespace tavrel {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of a leading "//server/share" or "X:" prefix, 0 when there is none.
std::size_t prefix_length(std::string_view p) {
  // A UNC prefix needs two separators and then a name: "//srv/share/x" gives 11, the length of
  // "//srv/share".
  if (p.size() >= 3 && is_sep(p[0]) && is_sep(p[1]) && !is_sep(p[2])) {
    std::size_t i = 2;
    while (i < p.size() && !is_sep(p[i])) ++i;
    if (i == p.size()) return 0;  // "//server" alone is a rooted path, not UNC
    std::size_t j = i + 1;
    if (j < p.size() && is_sep(p[j])) return 0;  // empty share name
    while (j < p.size() && !is_sep(p[j])) ++j;
    return j;
  }
  // Any "X:" start counts, so "C:x" also has a 2-character prefix.
  if (has_drive_prefix(p)) return 2;
  return 0;
}

}  // namespace

bool has_drive_prefix(std::string_view path) { return path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0]); }

LexicalPath split_path_lexical(std::string_view path) {
  LexicalPath out;
  const std::size_t plen = prefix_length(path);
  out.prefix = std::string(path.substr(0, plen));
  for (char& c : out.prefix)
    if (c == '\\') c = '/';
  std::string_view rest = path.substr(plen);
  out.root = !rest.empty() && is_sep(rest.front());

  std::deque<std::string_view>& segs = out.segments;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_sep(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !is_sep(rest[i])) ++i;
    std::string_view seg = rest.substr(start, i - start);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." cancels the segment before it unless that segment is itself "..": "a/../../b" gives
      // "../b", while "/../b" gives "/b".
      if (!segs.empty() && segs.back() != "..") {
        segs.pop_back();
        continue;
      }
      if (out.root) continue;  // nothing above the root
    }
    segs.push_back(seg);
  }
  return out;
}

std::string join_path_lexical(const LexicalPath& path) {
  if (path.prefix.empty() && !path.root && path.segments.empty()) return std::string(".");
  std::string out = path.prefix;
  if (path.root) out += '/';
  for (std::size_t k = 0; k < path.segments.size(); ++k) {
    if (k) out += '/';
    out += path.segments[k];
  }
  return out;
}

std::string normalize_path_lexical(std::string_view path) { return join_path_lexical(split_path_lexical(path)); }

bool is_absolute_path(std::string_view path) {
  if (!path.empty() && is_sep(path.front())) return true;
  // With a drive, only "X:" followed by a separator is absolute, and "C:x" is not. UNC paths are
  // covered by the leading-separator test.
  return path.size() >= 3 && has_drive_prefix(path) && is_sep(path[2]);
}

std::string join_path(std::string_view base, std::string_view rel) {
  if (is_absolute_path(rel)) return std::string(rel);
  std::string out(base);
  // No separator is added to an empty base or to one that ends in a separator, so an empty base
  // gives rel unchanged.
  if (!out.empty() && !is_sep(out.back())) out += '/';
  out += rel;
  return out;
}

std::string path_fold_key(std::string_view path) {
  return fold_case(normalize_path_lexical(path));
}

std::vector<std::string> _dedupe_skin_dirs_for_use(const std::vector<std::string>& skins_dirs) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& entry : skins_dirs) {
    // The first entry of each key wins: "skins/" and "./skins" share one key, so only "skins/" is
    // kept.
    if (seen.insert(path_fold_key(entry)).second) out.push_back(entry);
  }
  return out;
}

}  // namespace tavrel
