#pragma once
// The C library's allocator keeps freed pages for the life of the program; a decoded
// picture of a few megabytes, once let go, would go on counting as resident memory.
// This hands free pages back to the system where the C library can be asked to.

namespace tavrel {

// Gives the allocator's free pages back to the system (glibc's malloc_trim); nothing
// where the C library offers no such call.
void trim_free_memory();

}  // namespace tavrel
