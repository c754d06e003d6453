#pragma once
// Helpers for the app tests: private temporary folders, whole-file reads and dialog answers.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/types.h"
#include "platform/sync.h"

namespace tavrel::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& data);

// The next dialog answer on the queue as [kind, args...]; null when there is none.
Json take_answer(Queue<UiEvent>& events);

}  // namespace tavrel::test
