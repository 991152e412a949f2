// Loopback TCP endpoints for tests: a listener on 127.0.0.1 at a port the system chooses (a DVR,
// a probe target, a relay), a port that refuses connections, and a blocking client connect.
// Every wait is bounded, so a broken program under test fails a test instead of hanging it.
#pragma once

#include <cstdint>

#include "link/unique_fd.h"

namespace tessaly::test_support {

// What the waits default to: far longer than anything on loopback takes, even on a loaded machine.
inline constexpr int kLoopbackWaitMs = 5000;

class LoopbackListener {
 public:
  // With a backlog of 0 one unaccepted connection fills the queue and later connects hang, as
  // towards a DVR that does not answer.
  explicit LoopbackListener(int backlog = 8);
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool Listening() const { return socket_.Valid(); }
  std::uint16_t Port() const { return port_; }
  // The listening descriptor, for tests that poll it themselves; -1 once closed.
  int Handle() const { return socket_.Get(); }

  // The next connection (close-on-exec) within waitMs; empty when none came or the listener is
  // closed.  A wait of 0 takes only a connection that is already waiting.
  link::UniqueFd Accept(int waitMs = kLoopbackWaitMs);
  // Accepts and closes every connection waiting now; how many there were.
  int AcceptAndCloseWaiting();
  // Stops listening: later connects are refused.
  void Close();

 private:
  link::UniqueFd socket_;
  std::uint16_t port_ = 0;
};

// A loopback port that is bound but listened on by nobody: connects are refused.  The same port
// every time, reserved for the life of the test program.
std::uint16_t RefusingLoopbackPort();

// A blocking connect to 127.0.0.1:port; empty on failure.
link::UniqueFd ConnectLoopback(std::uint16_t port);

// True when fd is readable (data, end of stream or an error) within waitMs.
bool WaitReadable(int fd, int waitMs);

}  // namespace tessaly::test_support
