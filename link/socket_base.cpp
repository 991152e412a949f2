#include "link/socket_base.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>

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
  if (handle_ >= 0) return 0;
  const int kind = type == SocketType::kDatagram ? SOCK_DGRAM : SOCK_STREAM;
  const int fd = ::socket(AF_INET, kind | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  handle_ = fd;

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
  const long n = ::recv(handle_, buffer, length, flags);
  if (n < 0) lastError_ = errno;
  return n;
}

long SocketBase::Send(const void* buffer, std::size_t length, int flags) {
  const long n = ::send(handle_, buffer, length, flags | MSG_NOSIGNAL);
  if (n < 0) lastError_ = errno;
  return n;
}

bool SocketBase::Connect(const sockaddr* address, socklen_t length) {
  if (::connect(handle_, address, length) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

long SocketBase::RecvFrom(void* buffer, std::size_t length, sockaddr* source,
                          socklen_t* sourceLength, int flags) {
  const long n = ::recvfrom(handle_, buffer, length, flags, source, sourceLength);
  if (n < 0) lastError_ = errno;
  return n;
}

long SocketBase::SendTo(const void* buffer, std::size_t length, const sockaddr* target,
                        socklen_t targetLength, int flags) {
  const long n = ::sendto(handle_, buffer, length, flags | MSG_NOSIGNAL, target, targetLength);
  if (n < 0) lastError_ = errno;
  return n;
}

bool SocketBase::Accept(SocketBase& target, sockaddr* address, socklen_t* addressLength) {
  if (target.handle_ >= 0) return false;
  const int fd = ::accept4(handle_, address, addressLength, SOCK_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  target.handle_ = fd;
  return true;
}

void SocketBase::Close() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

void SocketBase::Shutdown() {
  if (handle_ >= 0) ::shutdown(handle_, SHUT_RDWR);
}

bool SocketBase::Attach(int handle) {
  if (handle_ >= 0 || handle < 0) return false;
  handle_ = handle;
  return true;
}

}  // namespace tessaly::link
