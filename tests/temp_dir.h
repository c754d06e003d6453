#pragma once
// A private temporary folder for one test (or benchmark), removed with everything in it
// when the object goes away. Every test folder uses this one class.

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavrel::test {

class TempDir {
 public:
  // A fresh folder named `prefix` plus six random characters under the system's
  // temporary folder; mkdtemp makes it atomically, so parallel tests never share one.
  explicit TempDir(const std::string& prefix = "tavrel-test-") {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder " + templ + ": " + std::strerror(errno));
    path_ = templ;
  }

  // Gives the owner full access back first, the folder itself included, so that what a
  // test made read-only or unreadable is removed too. Links are left alone: their target
  // may lie outside the folder.
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      if (!it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ec);
  }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

}  // namespace tavrel::test
