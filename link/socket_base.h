// SocketBase: the small socket class under the AV connection (TimedSocket, AvStreamClient).  A
// thin owner of one POSIX socket with the operations the AV side needs; every call is one system
// call and reports like it (bytes, 0 for a closed peer, -1 on error; 1/0 for Create).
//
// Threads: one thread uses the socket; Shutdown may be called from any other thread to wake a
// blocked reader.  Close runs only once nobody reads any more.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "link/unique_fd.h"

namespace tessaly::link {

enum class SocketType { kStream = 1, kDatagram = 2 };

// Errors that mean "try again": the socket would block, or the system is short of buffers.
bool IsRetryableSocketError(int error);

class SocketBase {
 public:
  SocketBase() = default;
  // Shuts the socket down in both directions, then closes it.
  virtual ~SocketBase();
  SocketBase(const SocketBase&) = delete;
  SocketBase& operator=(const SocketBase&) = delete;

  // Makes an IPv4 socket of `type` bound to `port` and `address` (a dotted IPv4 text, or null for
  // any address).  1 on success, 0 on failure with LastError() set; an address text that is not
  // a dotted IPv4 address fails with EINVAL.  Fails if a socket is already held.
  virtual int Create(std::uint16_t port, SocketType type, const char* address);
  virtual long Recv(void* buffer, std::size_t length, int flags);
  // Never raises SIGPIPE on a connection the peer has reset.
  virtual long Send(const void* buffer, std::size_t length, int flags);
  virtual bool Connect(const sockaddr* address, socklen_t length);
  virtual long RecvFrom(void* buffer, std::size_t length, sockaddr* source, socklen_t* sourceLength,
                        int flags);
  virtual long SendTo(const void* buffer, std::size_t length, const sockaddr* target,
                      socklen_t targetLength, int flags);
  // Accepts one connection into `target`; fails if `target` already holds a socket.
  virtual bool Accept(SocketBase& target, sockaddr* address, socklen_t* addressLength);
  virtual void Close();

  // Both directions; wakes a reader blocked on this socket.  Safe from any thread while the
  // socket is held.
  void Shutdown();
  // Takes ownership of an open socket (a connected pair in tests, an accepted connection).
  bool Attach(int handle);
  bool Attach(UniqueFd socket);
  int Handle() const { return handle_.Get(); }
  bool Holds() const { return handle_.Get() >= 0; }
  // errno of the last failed operation.
  int LastError() const { return lastError_; }

 protected:
  // The held socket, owned through a UniqueFd: SocketBase closes it exactly once.  Subclasses
  // use it as the descriptor number for system calls; assigning a new descriptor hands it over
  // (Attach is the plainer way to do that).
  class OwnedHandle {
   public:
    operator int() const noexcept { return fd_.Get(); }  // NOLINT: read as a descriptor number
    OwnedHandle& operator=(int fd) noexcept {
      fd_.Reset(fd);
      return *this;
    }
    OwnedHandle& operator=(UniqueFd fd) noexcept {
      fd_ = std::move(fd);
      return *this;
    }
    int Get() const noexcept { return fd_.Get(); }
    void Reset() noexcept { fd_.Reset(); }

   private:
    UniqueFd fd_;
  };

  int Fail(int error);

  OwnedHandle handle_;
  int lastError_ = 0;
};

}  // namespace tessaly::link
