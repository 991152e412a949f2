#include "link/tcp_connect.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tessaly::link {

namespace {

constexpr std::chrono::milliseconds kConnectSlice{100};

}  // namespace

ConnectOutcome ConnectTcp(const sockaddr_in& address, std::chrono::milliseconds limit,
                          const std::function<bool()>& cancelled) {
  ConnectOutcome outcome;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    outcome.error = errno;
    return outcome;
  }
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      outcome.error = errno;
      return outcome;
    }
    using Clock = std::chrono::steady_clock;
    const bool limited = limit.count() > 0;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
      if (cancelled && cancelled()) {
        outcome.error = ECANCELED;
        return outcome;
      }
      auto slice = kConnectSlice;
      if (limited) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
          outcome.error = ETIMEDOUT;
          return outcome;
        }
        slice = std::min(slice, left);
      }
      pollfd watch{fd.Get(), POLLOUT, 0};
      const int ready = ::poll(&watch, 1, static_cast<int>(slice.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        outcome.error = errno;
        return outcome;
      }
      if (ready == 0) continue;
      int error = 0;
      socklen_t errorLength = sizeof error;
      if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0) error = errno;
      if (error != 0) {
        outcome.error = error;
        return outcome;
      }
      break;
    }
  }
  if (cancelled && cancelled()) {
    outcome.error = ECANCELED;
    return outcome;
  }
  outcome.socket = std::move(fd);
  return outcome;
}

}  // namespace tessaly::link
