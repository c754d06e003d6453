#pragma once
// Modules of the program that it loads when first needed (the dialogs, the network
// client), from beside the executable. A module stays loaded for the rest of the run: the
// libraries it brings do not all clean up after themselves.

#include <string>

namespace tavrel {

struct ModuleEntry {
  void* address = nullptr;  // the entry point; null when the module or entry is missing
  std::string error;        // why, when address is null
};

// Loads the module `file` beside the executable and looks up its entry point `entry`.
ModuleEntry load_module_entry(const std::string& file, const char* entry);

}  // namespace tavrel
