/*
 * Hands web addresses and folders to xdg-open. Addresses must pass is_openable_url, and folders
 * must exist and are made absolute. Both then go through spawn_detached, which starts the program
 * with posix_spawnp with its standard streams on /dev/null. A detached thread then reaps the
 * child.
 */
#include "platform/open_external.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <thread>

extern char** environ;

namespace tavrel {

bool is_openable_url(const std::string& url) {
  std::string lower;
  lower.reserve(std::min<std::size_t>(url.size(), 8));
  for (std::size_t i = 0; i < url.size() && i < 8; ++i)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
  std::size_t rest = 0;
  if (lower.rfind("https://", 0) == 0)
    rest = 8;
  else if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else
    return false;
  if (url.size() <= rest) return false;
  // Blanks and control characters have no place in an address and could be read as a
  // second argument by a handler that splits.
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

bool spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The strings stay owned by argv for the whole call; the cast only fits posix_spawnp's char*
  // parameters.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return false;
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  // xdg-open returns once the handler is started; wait for it off the caller's thread.
  std::thread([pid] {
    int status = 0;
    // Retries only on EINTR; any other failure or the reaped child ends the thread.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool open_url_external(const std::string& url) {
  if (!is_openable_url(url)) return false;
  return spawn_detached({"xdg-open", url});
}

bool open_folder_external(const std::string& dir) {
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return false;
  std::string arg = std::filesystem::absolute(dir, ec).string();
  if (ec) return false;
  return spawn_detached({"xdg-open", arg});
}

}  // namespace tavrel
