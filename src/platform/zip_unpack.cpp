// ZIP unpacking through libzip, entry by entry, with the checks described in the header.

#include "platform/zip_unpack.h"

#include <errno.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/atomic_file.h"

namespace tavrel {

namespace {

struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipClose>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

std::string errno_text(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Creates each folder of `rel` (a '/'-separated path of folders) below base. An existing
// folder is fine; anything else in the way (a file, a link) is an error.
bool make_folders(const std::string& base, const std::string& rel, std::string& error) {
  std::string path = base;
  std::size_t pos = 0;
  while (pos < rel.size()) {
    std::size_t next = rel.find('/', pos);
    if (next == std::string::npos) next = rel.size();
    path += "/" + rel.substr(pos, next - pos);
    pos = next + 1;
    if (::mkdir(path.c_str(), 0755) == 0) continue;
    if (errno != EEXIST) {
      error = errno_text("Cannot create folder", path);
      return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = "Cannot create folder " + path + ": something else is in the way";
      return false;
    }
  }
  return true;
}

bool is_symlink_entry(zip_t* z, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
  if (opsys != ZIP_OPSYS_UNIX) return false;
  return ((attr >> 16) & S_IFMT) == S_IFLNK;
}

std::string zip_error_text(zip_t* z) {
  const char* s = zip_strerror(z);
  return s ? s : "unknown ZIP error";
}

}  // namespace

std::optional<std::string> zip_entry_target(std::string_view name) {
  if (name.empty() || name.size() > ZIP_MAX_NAME_BYTES) return std::nullopt;
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name[0] == '/' || name[0] == '\\') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // C:x, C:/x, C:\x
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t next = name.find_first_of("/\\", pos);
    if (next == std::string_view::npos) next = name.size();
    std::string part(name.substr(pos, next - pos));
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;  // would land outside the folder
      parts.pop_back();
      continue;
    }
    // A drive inside a path ("a/C:/x") means nothing on Linux but is refused all the same.
    if (part.size() >= 2 && part[1] == ':') return std::nullopt;
    parts.push_back(std::move(part));
  }
  if (parts.empty() || parts.size() > ZIP_MAX_DEPTH) return std::nullopt;
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

ZipUnpackResult unpack_zip(std::string_view data, const std::string& folder, const ZipLimits& limits,
                           const std::function<bool()>& cancelled, const std::function<void(int, int)>& progress) {
  ZipUnpackResult res;
  // libzip reads nothing at all as an empty archive; a download that brought nothing is
  // no archive.
  if (data.empty()) {
    res.error = "Not a readable ZIP archive: the file is empty";
    return res;
  }
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &zerr);
  if (!src) {
    res.error = zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return res;
  }
  ZipPtr z(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!z) {
    zip_source_free(src);
    res.error = std::string("Not a readable ZIP archive: ") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return res;
  }
  zip_error_fini(&zerr);

  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  if (n < 0) {
    res.error = zip_error_text(z.get());
    return res;
  }
  if (static_cast<std::uint64_t>(n) > limits.max_entries) {
    res.error = "The archive holds too many entries (" + std::to_string(n) + ")";
    return res;
  }

  // Names in central-directory order; directory entries only make folders implicitly.
  std::vector<zip_uint64_t> files;
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nm = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    if (!nm) {
      res.error = zip_error_text(z.get());
      return res;
    }
    std::string_view name(nm);
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;
    files.push_back(static_cast<zip_uint64_t>(i));
  }
  const int count = files.empty() ? 1 : static_cast<int>(files.size());

  std::uint64_t total = 0;
  std::vector<char> buf(64 * 1024);
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (cancelled && cancelled()) {
      res.cancelled = true;
      return res;
    }
    zip_uint64_t i = files[k];
    std::string name = zip_get_name(z.get(), i, ZIP_FL_ENC_STRICT);
    std::optional<std::string> rel = zip_entry_target(name);
    if (!rel || is_symlink_entry(z.get(), i)) {
      ++res.entries_skipped;
      if (progress) progress(static_cast<int>(k + 1), count);
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), i, 0, &st) != 0) {
      res.error = zip_error_text(z.get());
      return res;
    }
    // The declared size is checked first so that a bomb is refused before it is read; the
    // bytes really read are counted as well, since the declared size may lie.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.max_total_bytes - total) {
      res.error = "The archive unpacks to more than " + std::to_string(limits.max_total_bytes) + " bytes";
      return res;
    }
    std::size_t slash = rel->rfind('/');
    if (slash != std::string::npos && !make_folders(folder, rel->substr(0, slash), res.error)) return res;
    std::string path = folder + "/" + *rel;
    // Each file lands whole through the one atomic routine, which never writes through or
    // over a link in the way. The folder is the unpacker's own: nothing to tidy first.
    AtomicFile out;
    if (auto error = out.open(path, AtomicFile::Leftovers::keep)) {
      res.error = "Cannot write " + *error;
      return res;
    }
    ZipFilePtr f(zip_fopen_index(z.get(), i, 0));
    if (!f) {
      res.error = name + ": " + zip_error_text(z.get());
      return res;
    }
    for (;;) {
      zip_int64_t got = zip_fread(f.get(), buf.data(), buf.size());
      if (got < 0) {
        const char* e = zip_file_strerror(f.get());
        res.error = name + ": " + (e ? e : "read error");
        return res;
      }
      if (got == 0) break;
      total += static_cast<std::uint64_t>(got);
      if (total > limits.max_total_bytes) {
        res.error = "The archive unpacks to more than " + std::to_string(limits.max_total_bytes) + " bytes";
        return res;
      }
      if (auto error = out.write(std::string_view(buf.data(), static_cast<std::size_t>(got)))) {
        res.error = "Cannot write " + *error;
        return res;
      }
    }
    if (auto error = out.commit()) {
      res.error = "Cannot write " + *error;
      return res;
    }
    ++res.files_written;
    if (progress) progress(static_cast<int>(k + 1), count);
  }
  res.ok = true;
  return res;
}

namespace {

namespace fs = std::filesystem;

// Moves every entry of src into dst, descending into folders that exist on both sides.
bool move_into(const fs::path& src, const fs::path& dst, std::string& error) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(src, ec)) {
    fs::path d = dst / e.path().filename();
    fs::file_status ds = fs::symlink_status(d, ec);
    bool src_dir = fs::is_directory(e.symlink_status(ec));
    if (src_dir && fs::is_directory(ds)) {
      if (!move_into(e.path(), d, error)) return false;
      continue;
    }
    if (fs::exists(ds) && (src_dir || fs::is_directory(ds))) {
      error = "Cannot write " + d.string() + ": something else is in the way";
      return false;
    }
    if (auto e2 = rename_synced(e.path().string(), d.string())) {
      error = "Cannot write " + *e2;
      return false;
    }
  }
  if (ec) {
    error = "Cannot read " + src.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

ZipUnpackResult unpack_zip_to_folder(std::string_view data, const std::string& target, const ZipLimits& limits,
                                     const std::function<bool()>& cancelled, const std::function<void(int, int)>& progress) {
  ZipUnpackResult res;
  std::error_code ec;
  fs::path tgt(target);
  fs::file_status ts = fs::symlink_status(tgt, ec);
  if (fs::exists(ts) && !fs::is_directory(ts)) {
    res.error = "Cannot create folder " + target + ": something else is in the way";
    return res;
  }
  // Missing parent folders are made; the target itself appears only when complete. The
  // temporary folder goes away with `tmp` however this ends.
  TempFolder tmp;
  if (auto error = tmp.create_beside(target)) {
    res.error = *error;
    return res;
  }
  res = unpack_zip(data, tmp.path(), limits, cancelled, progress);
  if (res.ok) {
    std::string error;
    if (!fs::exists(fs::symlink_status(tgt, ec))) {
      if (auto e = tmp.rename_to(target)) error = "Cannot create folder " + *e;
    } else if (!move_into(tmp.path(), tgt, error)) {
      // Files already moved stay (they were complete); the rest goes with the temporary folder.
    }
    if (!error.empty()) {
      res.ok = false;
      res.error = error;
    }
  }
  return res;
}

}  // namespace tavrel
