#include "link/socket_error.h"

#include <cerrno>

namespace tessaly::link {

int SocketErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case EINTR:
      return sockerr::kInterrupted;
    case EBADF:
    case ENOTSOCK:
      return sockerr::kBadSocket;
    case EINVAL:
      return sockerr::kInvalid;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      return sockerr::kWouldBlock;
    case EMSGSIZE:
      return sockerr::kMessageSize;
    case ENETDOWN:
      return sockerr::kNetworkDown;
    case ENETUNREACH:
      return sockerr::kNetworkUnreachable;
    case ECONNABORTED:
      return sockerr::kConnectionAborted;
    // A send after the peer reset the connection fails with ECONNRESET once and with EPIPE
    // afterwards; both are the reset connection to the caller.
    case ECONNRESET:
    case EPIPE:
      return sockerr::kConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return sockerr::kNoBufferSpace;
    case ENOTCONN:
      return sockerr::kNotConnected;
    case ESHUTDOWN:
      return sockerr::kShutDown;
    case ETIMEDOUT:
      return sockerr::kTimedOut;
    case ECONNREFUSED:
      return sockerr::kConnectionRefused;
    case EHOSTUNREACH:
      return sockerr::kHostUnreachable;
    default:
      return sockerr::kUnknown + errnoValue;
  }
}

}  // namespace tessaly::link
