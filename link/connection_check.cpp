#include "link/connection_check.h"

#include <utility>

#include "link/host_resolver.h"
#include "link/tcp_connect.h"

namespace tessaly::link {

void ConnectionProbe::Prepare(const std::string& address, std::uint16_t port) {
  Close();
  address_ = address;
  port_ = port;
}

bool ConnectionProbe::Open(const std::function<bool()>& cancelled) {
  Close();
  sockaddr_in target{};
  if (!ResolveHost(address_, kDefaultResolveLimit, cancelled).ToSocketAddress(port_, target)) {
    return false;
  }
  // The caller's cancel carries the attempt's own limit.
  socket_ = ConnectTcp(target, std::chrono::milliseconds(0), cancelled).socket;
  return socket_.Valid();
}

void ConnectionProbe::Close() {
  socket_.Reset();
}

ConnectionCheck::ConnectionCheck(std::function<bool()> videoSeen,
                                 std::function<void()> clearVideoSeen)
    : videoSeen_(std::move(videoSeen)), clearVideoSeen_(std::move(clearVideoSeen)) {}

ConnectionCheck::~ConnectionCheck() {
  Cancel();
}

ConnectionCheck::TickResult ConnectionCheck::OnTick(const std::string& address, Done done) {
  if (videoSeen_()) {
    clearVideoSeen_();
    return TickResult::kVideoFlowing;
  }
  std::lock_guard lock(threadMutex_);
  if (probing_.load()) return TickResult::kBusy;
  if (thread_.joinable()) thread_.join();  // the last probe has ended: only the handle is left
  cancel_.store(false);
  probing_.store(true);
  thread_ = std::thread([this, address, port = port_, limit = limit_, done = std::move(done)] {
    ConnectionProbe probe;
    probe.Prepare(address, port);
    const auto attempt = [&] {
      const Clock::time_point deadline = now_() + limit;
      return [this, deadline] { return cancel_.load() || now_() >= deadline; };
    };
    // A first connect after a quiet period may only wake the route (an ARP look-up, a modem
    // line); its answer is not used.  Each attempt has its own limit.
    probe.Open(attempt());
    probe.Close();
    const bool reachable = probe.Open(attempt());
    probe.Close();
    const bool cancelled = cancel_.load();
    clearVideoSeen_();
    if (!cancelled && done) done(reachable);
    probing_.store(false);
  });
  return TickResult::kProbing;
}

void ConnectionCheck::Cancel() {
  cancel_.store(true);
  Join();
}

void ConnectionCheck::Join() {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace tessaly::link
