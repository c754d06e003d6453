#pragma once
// The render module's debug switch and print, turned on by the command-line option -d.

#include <atomic>

#include "platform/debug.h"

namespace tavrel::render_module {

inline std::atomic<bool> _debug{false};

template <typename... Args>
void _dbg(const Args&... args) {
  if (_debug.load(std::memory_order_relaxed)) write_debug_line(debug_join(args...));
}

}  // namespace tavrel::render_module
