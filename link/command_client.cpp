#include "link/command_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "link/host_resolver.h"
#include "link/socket_error.h"
#include "link/tcp_connect.h"

namespace tessaly::link {

namespace {

// Slices of a Write's wait for room, so a Shutdown from another thread ends it promptly.
constexpr int kWriteSliceMs = 50;

bool Retryable(int errnoValue) {
  return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK || errnoValue == ENOBUFS;
}

}  // namespace

SecondsClock SteadySecondsClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

CommandClient::CommandClient() = default;

CommandClient::~CommandClient() {
  Close();
}

void CommandClient::SetPorts(std::uint16_t cmdPort, std::uint16_t avPort) {
  cmdPort_ = cmdPort;
  avPort_ = avPort;
}

void CommandClient::SetReceiveTiming(ReceiveTiming timing) {
  timing_ = std::move(timing);
}

void CommandClient::SetWriteLimitMs(int limitMs) {
  writeLimitMs_ = limitMs;
}

int CommandClient::WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = events;
  for (;;) {
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
  }
}

int CommandClient::Connect(const char* host, PortSelector selector,
                           const std::function<bool()>& cancelled) {
  Close();
  if (host == nullptr || *host == '\0') return 0;

  sockaddr_in address{};
  const std::uint16_t port = selector == PortSelector::kCommand ? cmdPort_ : avPort_;
  if (!ResolveHost(host, kDefaultResolveLimit, cancelled).ToSocketAddress(port, address)) {
    lastError_ = cancelled && cancelled() ? sockerr::kInterrupted : sockerr::kHostNotFound;
    return 0;
  }

  // The system's connect time-out bounds this wait; a cancel ends it sooner.
  ConnectOutcome outcome = ConnectTcp(address, std::chrono::milliseconds(0), cancelled);
  if (!outcome.socket) {
    lastError_ =
        outcome.error == ECANCELED ? sockerr::kInterrupted : SocketErrorFromErrno(outcome.error);
    return 0;
  }

  // Requests are small and each one is a whole operator action: send them at once instead of
  // letting the next one wait for an acknowledgement.
  const int noDelay = 1;
  ::setsockopt(outcome.socket.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

  std::lock_guard lock(writeMutex_);
  shutdownRequested_ = false;
  socket_ = std::move(outcome.socket);
  ioSocket_ = socket_.Get();
  return 1;
}

int CommandClient::Read(void* buffer, int length) {
  const int fd = ioSocket_.load();
  if (fd < 0 || length < 0) return -1;
  const ssize_t n = ::recv(fd, buffer, static_cast<std::size_t>(length), 0);
  if (n < 0) {
    lastError_ = SocketErrorFromErrno(errno);
    return -1;
  }
  return static_cast<int>(n);
}

int CommandClient::Write(const void* buffer, int length) {
  std::lock_guard lock(writeMutex_);
  const int fd = ioSocket_.load();
  if (fd < 0) return sockerr::kNotConnected;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  int sent = 0;
  int waitedMs = 0;
  while (sent < length) {
    // MSG_NOSIGNAL: a reset connection is an error code here, not SIGPIPE for the process.
    const ssize_t n =
        ::send(fd, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !Retryable(errno)) {
      lastError_ = SocketErrorFromErrno(errno);
      return lastError_;
    }
    if (shutdownRequested_ || waitedMs >= writeLimitMs_) {
      lastError_ = sockerr::kTimedOut;
      return lastError_;
    }
    WaitFor(fd, POLLOUT, kWriteSliceMs);
    waitedMs += kWriteSliceMs;
  }
  return sent;
}

int CommandClient::ReceiveAll(void* buffer, int length, const std::atomic<std::int32_t>* dvrDisks) {
  if (length < 0) return -1;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::memset(bytes, 0, static_cast<std::size_t>(length));
  int got = 0;
  std::int64_t lastProgress = timing_.nowSeconds();
  while (got < length) {
    const int fd = ioSocket_.load();
    if (fd < 0) return -1;
    const ssize_t n = ::recv(fd, bytes + got, static_cast<std::size_t>(length - got), 0);
    if (n == 0) return 0;
    if (n > 0) {
      got += static_cast<int>(n);
      lastProgress = timing_.nowSeconds();
      continue;
    }
    if (errno == EINTR) continue;
    if (!Retryable(errno)) {
      lastError_ = SocketErrorFromErrno(errno);
      return -1;
    }
    // The limit guards only the wait for the logon reply; afterwards the DVR may stay silent
    // as long as it likes.
    const std::int64_t now = timing_.nowSeconds();
    const bool limited = dvrDisks != nullptr && dvrDisks->load() == -1;
    if (!limited) {
      lastProgress = now;
    } else if (now - lastProgress > timing_.noProgressLimitSeconds) {
      lastError_ = sockerr::kTimedOut;
      return -1;
    }
    if (WaitFor(fd, POLLIN, timing_.pollSliceMs) < 0) return -1;
  }
  return got;
}

void CommandClient::Shutdown() {
  shutdownRequested_ = true;
  std::lock_guard lock(writeMutex_);
  const int fd = ioSocket_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CommandClient::Close() {
  shutdownRequested_ = true;
  std::lock_guard lock(writeMutex_);
  ioSocket_ = -1;
  if (socket_) ::shutdown(socket_.Get(), SHUT_RDWR);
  socket_.Reset();
}

}  // namespace tessaly::link
