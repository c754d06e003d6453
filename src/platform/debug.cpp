/*
 * Writes each debug line to standard output under one shared mutex, then flushes immediately.
 */
#include "platform/debug.h"

#include <cstdio>
#include <mutex>

namespace tavrel {

void write_debug_line(std::string_view line) {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace tavrel
