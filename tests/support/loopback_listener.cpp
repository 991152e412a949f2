#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace tessaly::test_support {

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A socket bound to a loopback port the system chose; `port` receives it.
link::UniqueFd BindLoopback(std::uint16_t& port) {
  link::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {};
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

bool WaitReadable(int fd, int waitMs) {
  if (fd < 0) return false;
  pollfd watch{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&watch, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1;
  }
}

LoopbackListener::LoopbackListener(int backlog) {
  link::UniqueFd fd = BindLoopback(port_);
  if (fd && ::listen(fd.Get(), backlog) == 0) socket_ = std::move(fd);
}

link::UniqueFd LoopbackListener::Accept(int waitMs) {
  if (!WaitReadable(socket_.Get(), waitMs)) return {};
  return link::UniqueFd(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

int LoopbackListener::AcceptAndCloseWaiting() {
  int count = 0;
  while (Accept(0)) ++count;
  return count;
}

void LoopbackListener::Close() {
  socket_.Reset();
}

std::uint16_t RefusingLoopbackPort() {
  // Bound and never listened on: connects are refused.  One socket for the whole test program,
  // kept open, so that no other listener (of this program or of a test running beside it) can
  // be given the port meanwhile.
  static const struct Reserved {
    Reserved() { fd = BindLoopback(port); }
    link::UniqueFd fd;
    std::uint16_t port = 0;
  } reserved;
  return reserved.port;
}

link::UniqueFd ConnectLoopback(std::uint16_t port) {
  link::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = Loopback(port);
  if (!fd ||
      ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  return fd;
}

}  // namespace tessaly::test_support
