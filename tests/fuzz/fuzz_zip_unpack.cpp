// The example-skins archive as the network hands it over: the archive is written as
// "archive.zip" into a fresh folder, then unpacked into "skins" beside it. Nothing may
// land outside "skins", no link may be created or followed, a failure or a cancel leaves
// no partial folder, and the unpacked size stays within the cap.
//
// An input that begins with "PK" is the archive itself. Any other input lists entries,
// one per line, "name<TAB>content" ("@name<TAB>target" for a symbolic link), and the
// archive is made from them with libzip: mutated bytes rarely keep an archive readable,
// while mutated names of a well-made one reach every check of the unpacker.
//
// The input's size picks one of three starts: no "skins" yet; a "skins" that already
// holds links pointing outside (a user's own links to folders elsewhere); no "skins" and
// a cancel after a few entries. The input itself is also read as one entry name.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <zip.h>

#include <vector>

#include "platform/zip_unpack.h"
#include "fuzz_check.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace tavrel;

namespace {

// Small caps, so that an archive that unpacks far is refused quickly.
constexpr ZipLimits LIMITS{1024 * 1024, 64};

enum class Start { fresh, links_inside, cancel };

using test::read_file;
using test::write_file;

// One folder per process, removed at exit.
const fs::path& work_root() {
  static const test::TempDir dir("tavrel-fuzz-zip-");
  return dir.path();
}

// A name that may be written is a plain relative path of plain segments, of a length and
// a depth within the unpacker's bounds.
void check_entry_target(std::string_view name) {
  const auto rel = zip_entry_target(name);
  if (!rel) return;
  CHECK(name.size() <= ZIP_MAX_NAME_BYTES);
  CHECK(!rel->empty() && rel->front() != '/' && rel->back() != '/');
  CHECK(rel->find('\\') == std::string::npos && rel->find('\0') == std::string::npos);
  std::size_t pos = 0, depth = 0;
  while (pos <= rel->size()) {
    std::size_t end = rel->find('/', pos);
    if (end == std::string::npos) end = rel->size();
    const std::string_view seg(rel->data() + pos, end - pos);
    CHECK(!seg.empty() && seg != "." && seg != "..");
    CHECK(seg.size() < 2 || seg[1] != ':');
    ++depth;
    pos = end + 1;
  }
  CHECK(depth <= ZIP_MAX_DEPTH);
  CHECK(zip_entry_target(*rel) == rel);
}

struct Entry {
  std::string name, content;
  bool link = false;
};

struct MadeArchive {
  std::string bytes;           // empty when libzip refused
  std::vector<Entry> entries;  // those that libzip took, in archive order
};

// The archive that an entry list describes, made in memory.
MadeArchive make_archive(std::string_view listing) {
  std::vector<Entry> entries;
  std::size_t pos = 0;
  while (pos < listing.size() && entries.size() < 32) {
    std::size_t end = listing.find('\n', pos);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(pos, end - pos);
    pos = end + 1;
    Entry e;
    e.link = !line.empty() && line.front() == '@';
    if (e.link) line.remove_prefix(1);
    const std::size_t tab = line.find('\t');
    e.name = std::string(line.substr(0, tab));
    if (tab != std::string_view::npos) e.content = std::string(line.substr(tab + 1));
    entries.push_back(std::move(e));
  }

  MadeArchive out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_error_fini(&err);
  if (!src) return out;
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
  if (!z) {
    zip_source_free(src);
    return out;
  }
  for (const Entry& e : entries) {
    zip_source_t* data = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
    if (!data) continue;
    const zip_int64_t i = zip_file_add(z, e.name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (i < 0) {
      zip_source_free(data);
      continue;
    }
    if (e.link) zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    out.entries.push_back(e);
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
  } else if (zip_source_open(src) == 0) {
    char buf[4096];
    zip_int64_t got;
    while ((got = zip_source_read(src, buf, sizeof buf)) > 0) out.bytes.append(buf, static_cast<std::size_t>(got));
    zip_source_close(src);
  }
  zip_source_free(src);
  return out;
}

bool plain_ascii(const std::string& s) {
  for (const char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return !s.empty();
}

// After a successful unpack into a fresh folder, every file entry of a name that may be
// written holds what the archive holds (the last of several that land on one path).
void check_written(const fs::path& skins, const std::vector<Entry>& entries) {
  std::map<std::string, std::string> want;
  for (const Entry& e : entries) {
    if (e.link || !plain_ascii(e.name) || e.name.back() == '/' || e.name.back() == '\\') continue;
    if (const auto rel = zip_entry_target(e.name)) want[*rel] = e.content;
  }
  for (const auto& [rel, content] : want) {
    CHECK(fs::is_regular_file(fs::symlink_status(skins / rel)));
    CHECK(read_file(skins / rel) == content);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_entry_target(input);
  const bool raw = input.rfind("PK", 0) == 0;
  const MadeArchive made = raw ? MadeArchive{} : make_archive(input);
  const std::string_view bytes = raw ? input : std::string_view(made.bytes);

  const fs::path parent = work_root() / "run";
  const fs::path skins = parent / "skins";
  const fs::path outside = parent / "outside";
  fs::remove_all(parent);
  fs::create_directories(outside);
  write_file(outside / "keep.txt", "keep");
  write_file(parent / "archive.zip", bytes);

  const auto start = static_cast<Start>(size % 3);
  if (start == Start::links_inside) {
    fs::create_directories(skins / "a");
    write_file(skins / "a" / "old.txt", "old");
    fs::create_directory_symlink("../outside", skins / "s");
    fs::create_symlink("../outside/keep.txt", skins / "f");
  }
  const int cancel_after = static_cast<int>(size / 3 % 4);
  int asked = 0;
  const auto cancelled = [&] { return start == Start::cancel && asked++ >= cancel_after; };
  int calls = 0, last_count = 0;
  const auto progress = [&](int done, int count) {
    CHECK(done == ++calls && count >= 1 && done <= count);
    CHECK(last_count == 0 || count == last_count);
    last_count = count;
  };

  const ZipUnpackResult res = unpack_zip_to_folder(bytes, skins.string(), LIMITS, cancelled, progress);

  CHECK(!(res.ok && res.cancelled));
  if (res.ok) CHECK(res.files_written + res.entries_skipped == calls);
  if (!res.ok && !res.cancelled) CHECK(!res.error.empty());
  if (res.cancelled) CHECK(start == Start::cancel);
  // A failure or a cancel leaves no folder where there was none.
  if (start != Start::links_inside) CHECK(res.ok == fs::exists(fs::symlink_status(skins)));
  if (res.ok && start != Start::links_inside) check_written(skins, made.entries);

  // Everything in the parent folder: what the fuzzer put there, and "skins".
  std::uintmax_t unpacked = 0;
  for (auto it = fs::recursive_directory_iterator(parent); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: fs::relative would resolve the links.
    const std::string r = it->path().lexically_relative(parent).generic_string();
    const fs::file_status st = it->symlink_status();
    if (r == "archive.zip" || r == "outside/keep.txt") {
      CHECK(fs::is_regular_file(st));
      continue;
    }
    if (r == "outside") {
      CHECK(fs::is_directory(st));
      continue;
    }
    CHECK(r == "skins" || r.rfind("skins/", 0) == 0);
    if (start == Start::links_inside && (r == "skins/s" || r == "skins/f") && fs::is_symlink(st)) {
      CHECK(fs::read_symlink(it->path()) == (r == "skins/s" ? "../outside" : "../outside/keep.txt"));
      continue;
    }
    CHECK(fs::is_directory(st) || fs::is_regular_file(st));
    if (fs::is_regular_file(st) && r != "skins/a/old.txt") unpacked += fs::file_size(it->path());
  }
  CHECK(unpacked <= LIMITS.max_total_bytes);
  CHECK(read_file(parent / "archive.zip") == bytes);
  CHECK(read_file(outside / "keep.txt") == "keep");
  CHECK(std::distance(fs::directory_iterator(outside), fs::directory_iterator()) == 1);

  fs::remove_all(parent);
  return 0;
}
