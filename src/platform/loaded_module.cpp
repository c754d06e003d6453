/*
 * Opens a module from the program directory with all its symbols bound at once and kept local, and
 * looks up one entry; the handle is never closed.
 */
#include "platform/loaded_module.h"

#include <dlfcn.h>

#include "platform/program_dir.h"

namespace tavrel {

ModuleEntry load_module_entry(const std::string& file, const char* entry) {
  ModuleEntry out;
  const std::string path = resource_path(file);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    // dlerror may give null, and the path then stands as the error.
    out.error = why ? std::string(why) : path;
    return out;
  }
  out.address = ::dlsym(handle, entry);
  if (out.address == nullptr) out.error = path + " has no entry point";
  return out;
}

}  // namespace tavrel
