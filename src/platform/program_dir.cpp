#include "platform/program_dir.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tavrel {

namespace {

std::string compute_base_dir() {
  std::error_code ec;
  // /proc/self/exe names the file the process was started from, whatever the working
  // directory or the command line said.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
  }
  // A program in the root folder has an empty parent. (A new text rather than an
  // assignment to the empty one, which GCC at -O3 takes for an overlapping copy.)
  std::filesystem::path dir = exe.parent_path();
  if (dir.empty()) return std::string("/");
  return dir.string();
}

}  // namespace

std::string app_base_dir() {
  // The executable cannot move under a running process, so one look suffices.
  static const std::string dir = compute_base_dir();
  return dir;
}

std::string resource_path(const std::string& rel) {
  std::string base = app_base_dir();
  if (base.empty() || base.back() != '/') base += '/';
  return base + rel;
}

// ---- Atomic file replacement ----

namespace {

std::atomic<bool> g_fail_before_rename{false};
std::atomic<unsigned> g_tmp_counter{0};

std::string errno_text(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// Closes an fd and removes a temporary file unless released.
struct TempFile {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

void fsync_dir(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

void set_atomic_write_fail_before_rename_for_tests(bool fail) { g_fail_before_rename = fail; }

std::optional<std::string> write_file_atomic(const std::string& path_in, std::string_view data) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::absolute(fs::path(path_in), ec);
  if (ec) return "cannot resolve " + path_in + ": " + ec.message();

  // Write through a link to the file it names, so a linked settings file stays linked.
  if (fs::is_symlink(target, ec)) {
    char buf[PATH_MAX];
    if (::realpath(target.c_str(), buf) != nullptr) target = buf;
  }

  fs::path dir = target.parent_path();
  fs::create_directories(dir, ec);
  if (ec) return "cannot create folder " + dir.string() + ": " + ec.message();

  struct stat st {};
  mode_t mode = 0666;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return errno_text(target.c_str(), EISDIR);
    // Renaming would replace a read-only file just as well; respect the user's choice.
    // A file without any write permission counts as read-only even for root, which
    // access() would let through.
    if (::access(target.c_str(), W_OK) != 0) return errno_text(target.c_str(), errno);
    if ((st.st_mode & 0222) == 0) return errno_text(target.c_str(), EACCES);
    mode = st.st_mode & 07777;
  }

  TempFile tmp;
  for (int attempt = 0; attempt < 100 && tmp.fd < 0; ++attempt) {
    // ".<name>.tmp-<pid>-<n>", appended piece by piece (GCC at -O3 takes a '.' put in
    // front of the name for an overlapping copy).
    std::string name(1, '.');
    name += target.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(g_tmp_counter.fetch_add(1));
    tmp.path = (dir / name).string();
    tmp.fd = ::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (tmp.fd < 0 && errno != EEXIST) {
      int err = errno;
      tmp.path.clear();
      return errno_text(dir.c_str(), err);
    }
  }
  if (tmp.fd < 0) {
    tmp.path.clear();
    return errno_text(dir.c_str(), EEXIST);
  }

  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(tmp.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text(tmp.path.c_str(), errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (exists) ::fchmod(tmp.fd, mode);
  if (::fsync(tmp.fd) != 0) return errno_text(tmp.path.c_str(), errno);
  if (::close(tmp.fd) != 0) {
    tmp.fd = -1;
    return errno_text(tmp.path.c_str(), errno);
  }
  tmp.fd = -1;

  if (g_fail_before_rename) return std::string("simulated failure before rename");
  if (::rename(tmp.path.c_str(), target.c_str()) != 0)
    return errno_text(target.c_str(), errno);
  tmp.keep = true;
  fsync_dir(dir.string());
  return std::nullopt;
}

}  // namespace tavrel
