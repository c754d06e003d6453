/*
 * Test helpers that turn the next queued UI event into a JSON array, run a possibly blocking read
 * on its own thread with a bounded wait that can free a read stuck on a FIFO, and describe a
 * filesystem entry without opening it.
 */
#include "app/test_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace tavrel::test {

Json take_answer(Queue<UiEvent>& events) {
  auto ev = events.try_get();
  if (!ev) return Json();
  Json out = Json::array({ev->kind});
  for (const auto& a : ev->args) out.push_back(a);
  return out;
}

bool ends_without_waiting(const std::function<void()>& read, const std::filesystem::path& path) {
  // The future from std::async with launch::async would block in its destructor until read ends,
  // so both branches take the result with get.
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
    done.get();
    return true;
  }
  std::error_code ec;
  // A non-blocking open for writing succeeds only while a reader waits on the FIFO; opening and
  // closing at once lets that reader see end of file, so the get below returns.
  if (std::filesystem::is_fifo(path, ec)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  done.get();
  return false;
}

std::string entry_kind(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::is_symlink(st)) return "link to " + fs::read_symlink(path, ec).string();
  if (fs::is_fifo(st)) return "FIFO";
  if (fs::is_regular_file(st)) return "file of " + std::to_string(fs::file_size(path, ec)) + " bytes";
  if (fs::is_directory(st)) return "folder";
  return fs::exists(st) ? "other" : "nothing";
}

}  // namespace tavrel::test
