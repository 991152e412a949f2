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

long TimedSocket::RecvBefore(unsigned char* bytes, std::size_t capacity, int flags,
                             Clock::time_point deadline) {
  for (;;) {
    // Data already queued is taken without a poll.
    const long n = ::recv(handle_.Get(), bytes, capacity, flags | MSG_DONTWAIT);
    if (n >= 0) return n;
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
}

long TimedSocket::Recv(void* buffer, std::size_t length, int flags) {
  if (length == 0 || buffer == nullptr) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::memset(bytes, 0, length);
  std::size_t got = 0;
  while (got < length) {
    // Every byte that arrives restarts the limit.
    const long n = RecvBefore(bytes + got, length - got, flags, Clock::now() + noProgressLimit_);
    if (n <= 0) return n;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

long TimedSocket::RecvSome(void* buffer, std::size_t capacity) {
  if (capacity == 0 || buffer == nullptr) return 0;
  return RecvBefore(static_cast<unsigned char*>(buffer), capacity, 0,
                    Clock::now() + noProgressLimit_);
}

}  // namespace tessaly::link
