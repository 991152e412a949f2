// Socket error codes as the link reports them: WinSock numbering (10035 would block, 10054 reset,
// ...), mapped from POSIX errno, so a failed Write returns the same positive code everywhere.
#pragma once

namespace tessaly::link {

namespace sockerr {
inline constexpr int kInterrupted = 10004;
inline constexpr int kBadSocket = 10038;
inline constexpr int kInvalid = 10022;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kMessageSize = 10040;
inline constexpr int kNetworkDown = 10050;
inline constexpr int kNetworkUnreachable = 10051;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kNoBufferSpace = 10055;
inline constexpr int kNotConnected = 10057;
inline constexpr int kShutDown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostUnreachable = 10065;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kUnknown = 10000;
}  // namespace sockerr

// The code for an errno value; unknown values map to 10000 + errno.
int SocketErrorFromErrno(int errnoValue);

}  // namespace tessaly::link
