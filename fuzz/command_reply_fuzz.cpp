// The command reader under arbitrary DVR bytes: the connection core logs on to a loopback listener
// that answers with the input and closes.  Every reply kind, list count and chunk the input
// announces is handled; nothing may be stored past a buffer and every thread must end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "link/connection.h"

namespace {

using namespace tessaly::link;

// Waits for the end of the command reader or of the session, whichever the input causes.
class QuietEvents final : public IgnoredConnectionEvents {
 public:
  bool WaitEnded(int waitMs) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return endings_ > 0; });
  }
  void StateChanged(const ConnectionStatus& status) override {
    if (status.state == ConnectionState::kIdle) End();
  }
  void CommandChannelEnded(int) override { End(); }

 private:
  void End() {
    {
      std::lock_guard lock(mutex_);
      ++endings_;
    }
    ended_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable ended_;
  int endings_ = 0;
};

class NoPictures final : public RecordSink {
 public:
  bool ParseHeader(const std::uint8_t*) override { return false; }
  RecordNote Note() const override { return {}; }
  void DisplayFrame(const std::uint8_t*, std::size_t) override {}
};

struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(fd, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  // The next connection within waitMs, or -1.
  int Accept(int waitMs) const {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, waitMs) <= 0) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd = -1;
  std::uint16_t port = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Listener listener;
  // A clock that moves a second at every look: a re-logon that waits for a reply gives up at once.
  static std::atomic<std::int64_t> seconds{0};

  QuietEvents events;
  NoPictures sink;
  {
    Connection core(events, sink);
    core.SetLiveViewSource([] { return LiveViewState{true, 3, 3, true}; });
    SessionTiming timing;
    timing.receive.pollSliceMs = 1;
    timing.receive.nowSeconds = [] { return seconds++; };
    timing.relogonPauseMs = 0;
    timing.reconnectPauseMs = 0;
    timing.sleep = [](int) {};
    core.SetTiming(timing);
    SessionSettings settings;
    settings.address = "127.0.0.1";
    settings.cmdPort = listener.port;
    // The AV connection lands in the listener's queue after the command connection and is
    // never served.
    settings.avPort = listener.port;
    settings.password = "fuzz";
    settings.oneChannelTransfer = true;
    if (!core.Connect(settings)) return 0;
    const int peer = listener.Accept(2000);
    if (peer >= 0) {
      ::send(peer, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(peer);
      events.WaitEnded(2000);
    }
  }
  // AV connections and those of re-logons the core gave up on.
  for (int stale = listener.Accept(0); stale >= 0; stale = listener.Accept(0)) ::close(stale);
  return 0;
}
