// The atomic file routine, the temporary unpack folder and the removal of what crashed
// runs left behind.
//
// Sections: names of temporary files and folders; the entries this process is writing;
// AtomicFile; write_file_atomic and rename_synced; TempFolder; remove_temp_leftovers.

#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tavrel {

namespace fs = std::filesystem;

namespace {

// ---- Names ----

constexpr std::string_view FILE_MARK = ".tmp-";
constexpr std::string_view FOLDER_MARK = ".partial-";

std::atomic<unsigned> g_name_counter{0};
std::atomic<bool> g_fail_before_rename{false};

// "<pid>-<n>": this process and a number it has not used yet.
std::string unique_suffix() {
  std::string s = std::to_string(::getpid());
  s += '-';
  s += std::to_string(g_name_counter.fetch_add(1));
  return s;
}

// The part of the target's name that a temporary name carries: all of it, unless that
// would make the temporary name too long for the file system. The cut falls before a
// character, not inside one: vfat and exFAT, mounted to hold names in UTF-8, refuse a
// name that is not. A UTF-8 character has at most three continuation bytes (10xxxxxx).
constexpr std::size_t STEM_MAX = 200;
std::string_view temp_stem(std::string_view target_name) {
  if (target_name.size() <= STEM_MAX) return target_name;
  std::size_t cut = STEM_MAX;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(target_name[cut]) & 0xC0) == 0x80; ++back) --cut;
  return target_name.substr(0, cut);
}

std::string temp_file_name(const std::string& target_name) {
  // Appended piece by piece (GCC at -O3 takes a '.' put in front of a text for an
  // overlapping copy).
  std::string name(1, '.');
  name += temp_stem(target_name);
  name += FILE_MARK;
  name += unique_suffix();
  return name;
}

std::string temp_folder_name(const std::string& target_name) {
  std::string name(temp_stem(target_name));
  name += FOLDER_MARK;
  name += unique_suffix();
  return name;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id of a name "<stem><mark><pid>-<n>", when it has that form exactly.
std::optional<pid_t> pid_of(std::string_view name, std::string_view stem, std::string_view mark) {
  if (!name.starts_with(stem)) return std::nullopt;
  name.remove_prefix(stem.size());
  if (!name.starts_with(mark)) return std::nullopt;
  name.remove_prefix(mark.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || !all_digits(name.substr(0, dash)) || !all_digits(name.substr(dash + 1)))
    return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// The process id in the name of a temporary file or folder made for target_name (any
// target when empty), or nothing for every other name.
std::optional<pid_t> temp_pid(std::string_view name, std::string_view target_name, bool folder) {
  const std::string_view mark = folder ? FOLDER_MARK : FILE_MARK;
  if (!folder) {
    if (!name.starts_with('.')) return std::nullopt;
    name.remove_prefix(1);
  }
  if (!target_name.empty()) return pid_of(name, temp_stem(target_name), mark);
  // Any target: the mark is the last one in the name, and some name stands before it.
  const auto at = name.rfind(mark);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  return pid_of(name, name.substr(0, at), mark);
}

// ---- Entries this process is writing ----
//
// Known by identity rather than by path, so that another spelling of the same folder does
// not hide one. The mutex is held while an entry is made and registered and while
// leftovers are judged, so a removal never takes an entry that is being made. A leftover
// file is unlinked then and there; a leftover folder, whose removal may take long, only
// after the mutex is let go (see remove_temp_leftovers).

struct Identity {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const Identity&) const = default;
};

std::mutex& live_mutex() {
  static std::mutex m;
  return m;
}
std::set<Identity>& live_entries() {
  static std::set<Identity> s;
  return s;
}

void forget(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> g(live_mutex());
  live_entries().erase(Identity{dev, ino});
}

// Held by a sweep that removes folders, from its judging to the end of its removals: a
// second such sweep that judged the same folder could otherwise remove it after this one
// did and after a new folder of the same name was made in its place.
std::mutex& folder_sweep_mutex() {
  static std::mutex m;
  return m;
}

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
std::function<void(const std::string&)>& folder_removal_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::string errno_text(const std::string& what, int err) { return what + ": " + std::strerror(err); }

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the rename has happened all the same.
  ::fsync(fd);
  ::close(fd);
}

bool process_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

// ---- AtomicFile ----

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) {
    ::unlink(tmp_.c_str());
    forget(dev_, ino_);
  }
  tmp_.clear();
}

std::optional<std::string> AtomicFile::open(const std::string& path, Leftovers leftovers) {
  discard();
  std::error_code ec;
  const fs::path target = fs::absolute(fs::path(path), ec);
  if (ec) return "cannot resolve " + path + ": " + ec.message();
  const fs::path folder = target.parent_path();
  fs::create_directories(folder, ec);
  if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();

  struct stat st {};
  had_target_ = false;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return errno_text(target.string(), EISDIR);
    // A rename would put a file in place of a device, a FIFO or a link: not ours to replace.
    if (!S_ISREG(st.st_mode)) return target.string() + ": Not a regular file";
    // Renaming would replace a read-only file just as well; the user's choice stands. A
    // file without any write permission counts as read-only even for root, which access()
    // would let through.
    if (::access(target.c_str(), W_OK) != 0) return errno_text(target.string(), errno);
    if ((st.st_mode & 0222) == 0) return errno_text(target.string(), EACCES);
    had_target_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  }
  if (leftovers == Leftovers::remove)
    remove_temp_leftovers(folder.string(), Sweep::files, target.filename().string());

  // Until the commit gives it the target's mode, owner and group, the temporary file has
  // at most the permissions of the target's owner, for this process's user alone: the new
  // content of a private file never shows to others on the way.
  const mode_t create_mode = had_target_ ? (mode_ & 0600) : 0666;
  std::lock_guard<std::mutex> g(live_mutex());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string tmp = (folder / temp_file_name(target.filename().string())).string();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno_text(folder.string(), errno);
    }
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return errno_text(tmp, err);
    }
    fd_ = fd;
    tmp_ = tmp;
    dev_ = made.st_dev;
    ino_ = made.st_ino;
    live_entries().insert(Identity{dev_, ino_});
    target_ = target.string();
    folder_ = folder.string();
    return std::nullopt;
  }
  return errno_text(folder.string(), EEXIST);
}

std::optional<std::string> AtomicFile::write(std::string_view data) {
  if (fd_ < 0) return std::string("no file is open");
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text(tmp_, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> AtomicFile::commit() {
  if (fd_ < 0) return std::string("no file is open");
  if (had_target_) {
    // A file that root writes for a user stays the user's, or the user's next start could
    // no longer save it. Giving it away is allowed only to root; a user may still keep the
    // group where a member of it. Either failing is no error: the content is what counts.
    if (::fchown(fd_, uid_, gid_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), gid_) != 0) {
      // Written all the same, with this process's user and group.
    }
    // After the owner: a change of owner clears the set-user-id and set-group-id bits.
    ::fchmod(fd_, mode_);
  }
  if (::fsync(fd_) != 0) return errno_text(tmp_, errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return errno_text(tmp_, errno);
  if (g_fail_before_rename) return std::string("simulated failure before rename");
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) return errno_text(target_, errno);
  forget(dev_, ino_);
  tmp_.clear();
  sync_folder(folder_);
  return std::nullopt;
}

// ---- write_file_atomic and rename_synced ----

std::optional<std::string> write_file_atomic(const std::string& path, std::string_view data) {
  std::string target = path;
  std::error_code ec;
  if (fs::is_symlink(fs::path(path), ec)) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) != nullptr) target = buf;
  }
  AtomicFile file;
  if (auto error = file.open(target)) return error;
  if (auto error = file.write(data)) return error;
  return file.commit();
}

std::optional<std::string> rename_synced(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_text(to, errno);
  const fs::path parent = fs::path(to).parent_path();
  sync_folder(parent.empty() ? std::string(".") : parent.string());
  return std::nullopt;
}

void set_atomic_write_fail_before_rename_for_tests(bool fail) { g_fail_before_rename = fail; }

void set_leftover_folder_removal_hook_for_tests(std::function<void(const std::string& path)> hook) {
  std::lock_guard<std::mutex> g(hook_mutex());
  folder_removal_hook() = std::move(hook);
}

// ---- TempFolder ----

TempFolder::~TempFolder() { discard(); }

void TempFolder::discard() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  forget(dev_, ino_);
  path_.clear();
}

std::optional<std::string> TempFolder::create_beside(const std::string& target) {
  discard();
  std::error_code ec;
  fs::path tgt = fs::absolute(fs::path(target), ec).lexically_normal();
  if (ec) return "cannot resolve " + target + ": " + ec.message();
  if (!tgt.has_filename()) tgt = tgt.parent_path();  // "skins/" names the folder "skins"
  const fs::path parent = tgt.parent_path();
  fs::create_directories(parent, ec);
  if (ec) return "Cannot create folder " + parent.string() + ": " + ec.message();
  // The target's parent is one of the program's own folders (the program directory for
  // "skins"): the only kind of place where a folder of our name form is ours to remove.
  remove_temp_leftovers(parent.string(), Sweep::files_and_folders, tgt.filename().string());

  std::lock_guard<std::mutex> g(live_mutex());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = (parent / temp_folder_name(tgt.filename().string())).string();
    if (::mkdir(path.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return errno_text("Cannot create folder " + path, errno);
    }
    struct stat made {};
    if (::lstat(path.c_str(), &made) != 0) {
      const int err = errno;
      ::rmdir(path.c_str());
      return errno_text("Cannot create folder " + path, err);
    }
    path_ = path;
    dev_ = made.st_dev;
    ino_ = made.st_ino;
    live_entries().insert(Identity{dev_, ino_});
    return std::nullopt;
  }
  return errno_text("Cannot create folder " + parent.string(), EEXIST);
}

std::optional<std::string> TempFolder::rename_to(const std::string& target) {
  if (path_.empty()) return std::string("no folder was made");
  // rename() would also replace an empty folder of that name; the caller merges into one
  // that exists instead.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(fs::path(target), ec))) return errno_text(target, EEXIST);
  if (auto error = rename_synced(path_, target)) return error;
  forget(dev_, ino_);
  path_.clear();
  return std::nullopt;
}

// ---- remove_temp_leftovers ----

void remove_temp_leftovers(const std::string& folder, Sweep sweep, const std::string& target_name) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) return;
  const bool folders = sweep == Sweep::files_and_folders;
  std::unique_lock<std::mutex> sweeping(folder_sweep_mutex(), std::defer_lock);
  if (folders) sweeping.lock();
  std::vector<fs::path> leftover_folders;
  {
    std::lock_guard<std::mutex> g(live_mutex());
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const auto file_pid = temp_pid(name, target_name, false);
      const auto folder_pid = file_pid || !folders ? std::nullopt : temp_pid(name, target_name, true);
      if (!file_pid && !folder_pid) continue;
      // What the entry is, without following a link: a link named like ours is not ours.
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (file_pid ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) continue;
      const pid_t pid = file_pid ? *file_pid : *folder_pid;
      if (pid == ::getpid()) {
        if (live_entries().contains(Identity{st.st_dev, st.st_ino})) continue;
      } else if (process_running(pid)) {
        continue;  // perhaps another copy of the program at work
      }
      if (file_pid)
        ::unlink(it->path().c_str());
      else
        leftover_folders.push_back(it->path());
    }
  }
  // A large folder takes a while; a file write elsewhere (the settings, on the render
  // thread) must not wait for it behind the mutex of the entries in use.
  for (const fs::path& path : leftover_folders) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> g(hook_mutex());
      hook = folder_removal_hook();
    }
    if (hook) hook(path.string());
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

}  // namespace tavrel
