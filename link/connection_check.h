// The connection check's probe: a DVR can vanish from the network without closing its
// connections, so while the operator has the check enabled the connection core looks at the
// video stream every 30 seconds and, when no video arrived in that period, tests whether the DVR
// still accepts TCP connections on port 5000 (see Connection::CheckNow).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/unique_fd.h"

namespace tessaly::link {

// The DVR's AV port as built; probed whatever cmdPort and avPort say.
inline constexpr std::uint16_t kProbePort = 5000;
// One probe attempt waits at most this long for the connect (the system's own time-out runs to
// minutes, and the check only needs a yes or no per period).
inline constexpr int kProbeConnectLimitMs = 10000;

// One TCP connect to the DVR, made and closed again.
class ConnectionProbe {
 public:
  void Prepare(const std::string& address, std::uint16_t port = kProbePort);
  // Resolves (dotted address or host name) and connects.  True when connected; false on a failed
  // look-up (a dotted text that is no address fails too), a refused or timed-out connect, or once
  // cancelled() returns true (asked every 100 ms).
  bool Open(const std::function<bool()>& cancelled);
  void Close();
  bool IsOpen() const { return socket_.Valid(); }

 private:
  std::string address_;
  std::uint16_t port_ = kProbePort;
  UniqueFd socket_;
};

// The check's question, asked when no video arrived for a period: two connects to the DVR, each
// within `limit` and given up once cancelled() returns true; the first only wakes the route, the
// second answers.  Every socket is closed again.  Blocking: the caller is the connection core's
// lifecycle thread.
bool ProbeTwice(const std::string& address, std::uint16_t port, std::chrono::milliseconds limit,
                const std::function<bool()>& cancelled);

}  // namespace tessaly::link
