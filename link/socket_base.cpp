#include "link/socket_base.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessaly::link {

bool IsRetryableSocketError(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == EINTR;
}

SocketBase::~SocketBase() {
  Shutdown();
  SocketBase::Close();
}

int SocketBase::Fail(int error) {
  lastError_ = error;
  errno = error;
  return 0;
}

int SocketBase::Create(std::uint16_t port, SocketType type, const char* address) {
  if (Holds()) return 0;
  const int kind = type == SocketType::kDatagram ? SOCK_DGRAM : SOCK_STREAM;
  UniqueFd socket(::socket(AF_INET, kind | SOCK_CLOEXEC, 0));
  if (!socket) return Fail(errno);
  const int fd = socket.Get();
  handle_ = std::move(socket);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (address != nullptr && ::inet_pton(AF_INET, address, &local.sin_addr) != 1) {
    Close();
    return Fail(EINVAL);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    Close();
    return Fail(error);
  }
  return 1;
}

long SocketBase::Recv(void* buffer, std::size_t length, int flags) {
  const long n = ::recv(handle_.Get(), buffer, length, flags);
  if (n < 0) lastError_ = errno;
  return n;
}

long SocketBase::Send(const void* buffer, std::size_t length, int flags) {
  const long n = ::send(handle_.Get(), buffer, length, flags | MSG_NOSIGNAL);
  if (n < 0) lastError_ = errno;
  return n;
}

bool SocketBase::Connect(const sockaddr* address, socklen_t length) {
  if (::connect(handle_.Get(), address, length) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

long SocketBase::RecvFrom(void* buffer, std::size_t length, sockaddr* source,
                          socklen_t* sourceLength, int flags) {
  const long n = ::recvfrom(handle_.Get(), buffer, length, flags, source, sourceLength);
  if (n < 0) lastError_ = errno;
  return n;
}

long SocketBase::SendTo(const void* buffer, std::size_t length, const sockaddr* target,
                        socklen_t targetLength, int flags) {
  const long n =
      ::sendto(handle_.Get(), buffer, length, flags | MSG_NOSIGNAL, target, targetLength);
  if (n < 0) lastError_ = errno;
  return n;
}

bool SocketBase::Accept(SocketBase& target, sockaddr* address, socklen_t* addressLength) {
  if (target.Holds()) return false;
  UniqueFd accepted(::accept4(handle_.Get(), address, addressLength, SOCK_CLOEXEC));
  if (!accepted) {
    lastError_ = errno;
    return false;
  }
  target.handle_ = std::move(accepted);
  return true;
}

void SocketBase::Close() {
  handle_.Reset();
}

void SocketBase::Shutdown() {
  if (Holds()) ::shutdown(handle_.Get(), SHUT_RDWR);
}

bool SocketBase::Attach(int handle) {
  if (Holds() || handle < 0) return false;
  handle_ = UniqueFd(handle);
  return true;
}

bool SocketBase::Attach(UniqueFd socket) {
  if (Holds() || !socket) return false;
  handle_ = std::move(socket);
  return true;
}

}  // namespace tessaly::link
