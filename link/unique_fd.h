// UniqueFd: the one owner of a POSIX file descriptor (sockets, device nodes, image files).
// Move-only; the descriptor is closed exactly once, by the last owner, and -1 (none) is never
// closed.
//
// close(2) is not retried on EINTR: Linux releases the descriptor even then, and a second close
// could hit a descriptor another thread has just been given with the same number.
//
// Threads: like any value, one thread at a time.  Get() hands out the number for system calls;
// whoever uses it from another thread must make sure the owner outlives that use.
#pragma once

#include <unistd.h>

#include <utility>

namespace tessaly::link {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  ~UniqueFd() { Reset(); }

  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives the descriptor up without closing it; the caller owns it from now on.
  [[nodiscard]] int Release() noexcept { return std::exchange(fd_, -1); }

  // Closes the held descriptor (if any) and holds `fd` instead.  Resetting to the descriptor
  // already held keeps it open.
  void Reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
    if (old >= 0 && old != fd_) ::close(old);
  }

 private:
  int fd_ = -1;
};

}  // namespace tessaly::link
