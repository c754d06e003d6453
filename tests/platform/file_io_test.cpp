// Reading a user's pick whole: regular files only, and nothing that could wait for good.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "platform/file_io.h"
#include "temp_dir.h"

namespace tavrel {
namespace {

using test::TempDir;

TEST(ReadFileCapped, RegularFilesWithinTheCap) {
  TempDir dir;
  std::ofstream(dir / "four.bin", std::ios::binary) << "abcd";
  const FileRead ok = read_file_capped((dir / "four.bin").string(), 4);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.size, 4u);
  EXPECT_EQ(ok.data, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));

  const FileRead big = read_file_capped((dir / "four.bin").string(), 3);
  EXPECT_EQ(big.error, "");
  EXPECT_EQ(big.size, 4u);
  EXPECT_TRUE(big.data.empty());

  EXPECT_EQ(read_file_capped((dir / "missing").string(), 4).error, "No such file or directory");
  EXPECT_EQ(read_file_capped(dir.str(), 4).error, "Is a directory");
}

TEST(ReadFileCapped, FifosAndDevicesAreRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir / "link-to-pipe").string();
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);

  for (const std::string& path : {fifo, link, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    auto read = std::async(std::launch::async, [&] { return read_file_capped(path, 125008); });
    // An open that waits for a writer is let go by one that comes and goes, so that a
    // read that blocked fails the test instead of hanging it.
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waited";
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    const FileRead r = read.get();
    EXPECT_EQ(r.error, "Not a regular file");
    EXPECT_TRUE(r.data.empty());
  }
}

}  // namespace
}  // namespace tavrel
