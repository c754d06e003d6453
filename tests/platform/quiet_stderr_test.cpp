// Standard error silenced by overlapping silencers (the skin loader and SDL's start-up
// run on different threads) comes back when the last of them ends, whatever the order.

#include "platform/quiet_stderr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

namespace tavrel {
namespace {

std::pair<dev_t, ino_t> identity(int fd) {
  struct stat st{};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return {st.st_dev, st.st_ino};
}

TEST(StderrSilencer, OverlappingSilencersGiveStandardErrorBack) {
  const auto real = identity(2);
  struct stat null_st{};
  ASSERT_EQ(::stat("/dev/null", &null_st), 0);
  const std::pair<dev_t, ino_t> null_dev{null_st.st_dev, null_st.st_ino};
  ASSERT_NE(real, null_dev) << "standard error is the null device already";

  auto first = std::make_unique<StderrSilencer>();
  ASSERT_TRUE(first->ok());
  auto second = std::make_unique<StderrSilencer>();
  ASSERT_TRUE(second->ok());
  EXPECT_EQ(identity(2), null_dev);
  first.reset();  // the first one ends first: the second still silences
  EXPECT_EQ(identity(2), null_dev);
  second.reset();
  EXPECT_EQ(identity(2), real);
}

}  // namespace
}  // namespace tavrel
