#include "link/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessaly::link {
namespace {

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Both ends of a fresh pipe, each with its own owner.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read.Reset(fds[0]);
    write.Reset(fds[1]);
  }
};

TEST(UniqueFdTest, TheLastOwnerClosesOnceAndNoneIsNeverClosed) {
  int number = -1;
  {
    Pipe p;
    number = p.read.Get();
    UniqueFd moved(std::move(p.read));
    EXPECT_FALSE(p.read.Valid());
    EXPECT_EQ(p.read.Get(), -1);
    EXPECT_EQ(moved.Get(), number);
    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(assigned);
    EXPECT_TRUE(IsOpen(number));
  }
  EXPECT_FALSE(IsOpen(number));
  UniqueFd none(-7);  // any negative number means none
  EXPECT_EQ(none.Get(), -1);
  none.Reset();
}

TEST(UniqueFdTest, ResetClosesTheOldDescriptorAndKeepsTheSameOne) {
  Pipe p;
  const int first = p.read.Get();
  const int second = p.write.Release();
  EXPECT_FALSE(p.write);
  EXPECT_TRUE(IsOpen(second));  // released, not closed
  p.read.Reset(first);          // the same descriptor stays open
  EXPECT_TRUE(IsOpen(first));
  p.read.Reset(second);
  EXPECT_FALSE(IsOpen(first));
  EXPECT_EQ(p.read.Get(), second);
  UniqueFd& self = p.read;
  p.read = std::move(self);  // self-assignment keeps it
  EXPECT_TRUE(IsOpen(second));
  p.read.Reset();
  EXPECT_FALSE(IsOpen(second));
}

}  // namespace
}  // namespace tessaly::link
