#pragma once
// Reading a user's file whole, with the operating system's reason when that fails. The
// maintenance operations read release files and Controller Pak images that the user
// chose, so the size is looked at before anything is read: a wrong pick of a huge file
// costs no memory.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

struct FileRead {
  std::string error;               // the system's text; empty when the file was read
  std::uintmax_t size = 0;         // bytes in the file
  std::vector<std::uint8_t> data;  // the content, only when size <= the cap
};

// Reads the regular file at path when it holds at most max_bytes; a larger file reports
// only its size. Anything else (a folder, a FIFO, a device) is refused without waiting.
FileRead read_file_capped(const std::string& path, std::uintmax_t max_bytes);

}  // namespace tavrel
