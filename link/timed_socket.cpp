#include "link/timed_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tessaly::link {

namespace {

// A short pause when the system is out of buffers: waiting for readability would not help.
constexpr std::chrono::milliseconds kNoBufferPause{10};

}  // namespace

long TimedSocket::Recv(void* buffer, std::size_t length, int flags) {
  if (length == 0 || buffer == nullptr) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::memset(bytes, 0, length);
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + noProgressLimit_;
  std::size_t got = 0;
  while (got < length) {
    const long n = ::recv(handle_.Get(), bytes + got, length - got, flags | MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      deadline = Clock::now() + noProgressLimit_;
      continue;
    }
    if (n == 0) return 0;
    const int error = errno;
    if (!IsRetryableSocketError(error)) {
      lastError_ = error;
      return -1;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      lastError_ = ETIMEDOUT;
      return -1;
    }
    if (error == ENOBUFS) {
      std::this_thread::sleep_for(kNoBufferPause);
      continue;
    }
    // Wait for data, a closed or shut-down connection, or the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd watch{handle_.Get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      lastError_ = errno;
      return -1;
    }
  }
  return static_cast<long>(got);
}

}  // namespace tessaly::link
