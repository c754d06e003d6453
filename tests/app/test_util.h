#pragma once
// Helpers for the app tests: private temporary folders (temp_dir.h), whole-file reads and
// dialog answers.

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "app/types.h"
#include "platform/sync.h"
#include "temp_dir.h"
#include "test_files.h"

namespace tavrel::test {

// The next dialog answer on the queue as [kind, args...]; null when there is none.
Json take_answer(Queue<UiEvent>& events);

// Runs `read` on a thread of its own and answers whether it ended without waiting for
// good. A read that is still blocked after a generous bound is let go, when `path` is a
// FIFO, by a writer that comes and goes: a read that waits then fails its test instead of
// hanging the suite. The bound is no time limit of the read itself.
bool ends_without_waiting(const std::function<void()>& read, const std::filesystem::path& path);

// What is at path, told without opening it: "FIFO", "link to <target>", "file of <n>
// bytes", "folder", "nothing" or "other". Equal before and after means left alone.
std::string entry_kind(const std::filesystem::path& path);

}  // namespace tavrel::test
