// Modules load from beside the executable; a missing module or entry point says why
// rather than crash the caller.

#include <gtest/gtest.h>

#include "platform/https_transfer.h"
#include "platform/loaded_module.h"

namespace tavrel {
namespace {

TEST(LoadedModule, FindsTheEntryBesideTheExecutableOrSaysWhyNot) {
  const ModuleEntry found = load_module_entry(HTTPS_MODULE_FILE, HTTPS_TRANSFER_ENTRY);
  EXPECT_NE(found.address, nullptr) << found.error;
  EXPECT_EQ(found.error, "");

  const ModuleEntry no_file = load_module_entry("libtavrel_no_such_module.so", HTTPS_TRANSFER_ENTRY);
  EXPECT_EQ(no_file.address, nullptr);
  EXPECT_NE(no_file.error.find("libtavrel_no_such_module.so"), std::string::npos) << no_file.error;

  const ModuleEntry no_entry = load_module_entry(HTTPS_MODULE_FILE, "tavrel_no_such_entry");
  EXPECT_EQ(no_entry.address, nullptr);
  EXPECT_NE(no_entry.error.find("has no entry point"), std::string::npos) << no_entry.error;
}

}  // namespace
}  // namespace tavrel
