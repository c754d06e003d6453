#pragma once
// Helpers for the app tests: private temporary folders (temp_dir.h), whole-file reads and
// dialog answers.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/types.h"
#include "platform/sync.h"
#include "temp_dir.h"

namespace tavrel::test {

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& data);

// The next dialog answer on the queue as [kind, args...]; null when there is none.
Json take_answer(Queue<UiEvent>& events);

}  // namespace tavrel::test
