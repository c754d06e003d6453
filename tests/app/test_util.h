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
#include "test_files.h"

namespace tavrel::test {

// The next dialog answer on the queue as [kind, args...]; null when there is none.
Json take_answer(Queue<UiEvent>& events);

}  // namespace tavrel::test
