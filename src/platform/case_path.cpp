/*
 * Path helpers over std::filesystem that never throw: each error code is swallowed, and a failure
 * turns into false, nullopt or ".". find_ignoring_case goes component by component through
 * find_below, which compares names after fold_case and backtracks between spellings.
 * sorted_entries gives both that search and walk_dir a name-sorted listing, so candidate order and
 * visit order do not depend on the file system. read_file caps a file's size both before and
 * during its read.
 */
#include "platform/case_path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <glib.h>

namespace fs = std::filesystem;

namespace tavrel::case_path {

namespace {

// Keeps a lone "/" since size must exceed 1; "a/b//" becomes "a/b".
std::string strip_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Permission-denied entries are skipped; any other error ends the listing and returns what was
// gathered so far.
std::vector<fs::directory_entry> sorted_entries(const fs::path& dir) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(*it);
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return out;
}

// Uses symlink_status, so only a real folder is descended into. A link to a folder is neither
// listed nor followed, which rules out loops through links. A link to a file, or a dangling one,
// counts as a file. Each folder is visited before its subfolders.
void walk_dir(const fs::path& dir,
              const std::function<void(const std::string&, const std::vector<std::string>&)>& visit) {
  std::vector<std::string> files;
  std::vector<fs::path> subdirs;
  for (const auto& e : sorted_entries(dir)) {
    std::error_code ec;
    const auto st = e.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      subdirs.push_back(e.path());
    } else if (!fs::is_symlink(st) || !fs::is_directory(e.status(ec))) {
      files.push_back(e.path().filename().string());
    }
  }
  visit(dir.string(), files);
  for (const auto& s : subdirs) walk_dir(s, visit);
}

}  // namespace

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::path(path), ec);
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

// lexically_normal without touching the disk; "a/./b/" gives "a/b", and an empty result gives ".".
std::string normalize(const std::string& path) {
  if (path.empty()) return ".";
  std::string s = fs::path(path).lexically_normal().string();
  if (s.empty()) return ".";
  return strip_trailing_slash(s);
}

// Links are not resolved. When the working folder cannot be read, "/" stands in for it.
std::string absolute(const std::string& path) {
  fs::path p(path);
  if (!p.is_absolute()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) cwd = "/";
    p = cwd / p;
  }
  return normalize(p.string());
}

// An absolute b replaces a: join("skins", "/x") is "/x", join("skins/", "a") is "skins/a".
std::string join(const std::string& a, const std::string& b) {
  if (b.empty()) return a;
  if (!b.empty() && b.front() == '/') return b;
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

std::string relative(const std::string& base, const std::string& target) {
  // Both sides are made absolute first, so a relative and an absolute spelling of one place still
  // compare.
  const std::string r = fs::path(absolute(target)).lexically_relative(fs::path(absolute(base))).string();
  if (r.empty()) return ".";
  return strip_trailing_slash(r);
}

std::string parent(const std::string& path) {
  const std::string p = fs::path(path).parent_path().string();
  return p.empty() ? "." : p;
}

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// Lowers ASCII letters only; "Skin.PNG" gives "png", and a name without extension gives "".
std::string extension_lower(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// Valid UTF-8 gets GLib's case folding; other bytes fall back to ASCII lowering, so such names
// still compare.
std::string fold_case(const std::string& name) {
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    gchar* folded = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
    if (folded != nullptr) {
      std::string out(folded);
      g_free(folded);
      return out;
    }
  }
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string lower_text(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    if (lower != nullptr) {
      std::string out(lower);
      g_free(lower);
      return out;
    }
  }
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Tries every folder entry that matches the next component (the exact name first),
// backtracking when a later component is missing below one of them: "images" and
// "Images" can both exist. `budget` bounds the folders listed on hostile trees.
std::optional<fs::path> find_below(const fs::path& cur, const std::vector<std::string>& parts, std::size_t i,
                                   int& budget) {
  if (i == parts.size()) return cur;
  const std::string& comp = parts[i];
  const fs::path base = cur.empty() ? fs::path(".") : cur;
  std::error_code ec;
  std::vector<std::string> candidates;
  // The exact name comes first, tested with symlink_status so a dangling link counts. "." and ".."
  // pass through unlisted, and the final check in find_ignoring_case confirms them.
  if (comp == "." || comp == ".." || fs::exists(fs::symlink_status(base / comp, ec))) candidates.push_back(comp);
  // Each listing costs one unit of budget; once it is spent, only exact names are tried.
  if (comp != "." && comp != ".." && budget-- > 0) {
    const std::string want = fold_case(comp);
    for (const auto& e : sorted_entries(base)) {
      const std::string n = e.path().filename().string();
      if (n != comp && fold_case(n) == want) candidates.push_back(n);
    }
  }
  for (const auto& c : candidates) {
    if (auto found = find_below(cur / c, parts, i + 1, budget)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_ignoring_case(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (exists(path)) return path;
  // An existing path returns unchanged in its own spelling. Only a missing one is split and
  // searched.
  const fs::path norm = fs::path(path).lexically_normal();
  std::vector<std::string> parts;
  for (const auto& part : norm.relative_path()) {
    // A trailing slash yields an empty element, which is skipped.
    if (!part.empty()) parts.push_back(part.string());
  }
  int budget = 64;
  const auto found = find_below(norm.is_absolute() ? norm.root_path() : fs::path(), parts, 0, budget);
  if (!found || !exists(found->string())) return std::nullopt;
  return found->string();
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::uintmax_t max_bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(fs::path(path), ec);
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    const auto got = static_cast<std::size_t>(in.gcount());
    // Checked again while reading, so a file that grew after file_size still cannot exceed
    // max_bytes.
    if (data.size() + got > max_bytes) return std::nullopt;  // grew while we read
    data.insert(data.end(), buf, buf + got);
  }
  // The last short read sets eof and fail as usual; only bad means a read error.
  if (in.bad()) return std::nullopt;
  return data;
}

void walk(const std::string& root,
          const std::function<void(const std::string& folder, const std::vector<std::string>& files)>& visit) {
  // is_directory follows links, so a root that is a link to a folder is walked. A root that is no
  // folder gets no visit at all.
  if (!is_directory(root)) return;
  walk_dir(fs::path(root), visit);
}

}  // namespace tavrel::case_path
