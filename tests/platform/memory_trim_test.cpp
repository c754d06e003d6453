// Free pages go back to the system: blocks written and freed between blocks that stay
// leave the process's resident memory when the allocator is trimmed.

#include "platform/memory_trim.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace tavrel {
namespace {

// Only the C library's own allocator, glibc's, is trimmed; the sanitizers bring their own.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool GLIBC_ALLOCATOR = true;
#else
constexpr bool GLIBC_ALLOCATOR = false;
#endif

// Resident memory of this process, in bytes.
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(MemoryTrim, FreedPagesLeaveResidentMemory) {
  if (!GLIBC_ALLOCATOR) GTEST_SKIP() << "not glibc's own allocator";
  // 512 blocks of 64 KiB, below the size that glibc maps on its own; every other one is
  // freed, so that the freed ones cannot join the top of the heap and be given back by
  // free() itself: 16 MiB of free pages that only a trim hands back.
  constexpr std::size_t BLOCK = 64 * 1024, COUNT = 512;
  // Called through pointers, so that the compiler cannot leave out blocks nobody reads.
  void* (*volatile allocate)(std::size_t) = std::malloc;
  void (*volatile release)(void*) = std::free;
  std::vector<void*> blocks(COUNT);
  for (void*& b : blocks) {
    b = allocate(BLOCK);
    ASSERT_NE(b, nullptr);
    std::memset(b, 0x5A, BLOCK);
  }
  for (std::size_t i = 0; i < COUNT; i += 2) release(blocks[i]);
  const long long before = resident_bytes();
  trim_free_memory();
  const long long after = resident_bytes();
  for (std::size_t i = 1; i < COUNT; i += 2) release(blocks[i]);
  EXPECT_GE(before - after, static_cast<long long>(BLOCK * COUNT / 4)) << before << " -> " << after;
}

}  // namespace
}  // namespace tavrel
