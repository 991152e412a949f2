#include "link/connection_check.h"

#include <chrono>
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

bool ProbeTwice(const std::string& address, std::uint16_t port, std::chrono::milliseconds limit,
                const std::function<bool()>& cancelled) {
  using Clock = std::chrono::steady_clock;
  ConnectionProbe probe;
  probe.Prepare(address, port);
  const auto attempt = [&] {
    const Clock::time_point deadline = Clock::now() + limit;
    return
        [&cancelled, deadline] { return (cancelled && cancelled()) || Clock::now() >= deadline; };
  };
  // A first connect after a quiet period may only wake the route (an ARP look-up, a modem
  // line); its answer is not used.  Each attempt has its own limit.
  probe.Open(attempt());
  probe.Close();
  const bool reachable = probe.Open(attempt());
  probe.Close();
  return reachable;
}

}  // namespace tessaly::link
