#include "platform/program_dir.h"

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

}  // namespace tavrel
