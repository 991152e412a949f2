// The seam between the connection session and the AV receiver.
//
// The session (command connection, worker, logon) starts and stops the AV side through AvControl;
// the AV receiver asks the session about its state and ends it through AvHost.  Both sides are
// implemented in this library; tests put fakes on either side.
#pragma once

#include <cstdint>
#include <string>

namespace tessaly::link {

// The session as the AV receive thread sees it.  Every call is safe from that thread.
class AvHost {
 public:
  virtual ~AvHost() = default;
  virtual bool SessionClosed() const = 0;
  virtual bool LoggedOn() const = 0;
  // Ends the session after a failed or timed-out AV read.  Runs on the receive thread itself, so
  // the implementation must not wait for that thread.
  virtual void Disconnect() = 0;
};

// The AV side as the session sees it.
class AvControl {
 public:
  enum class StartResult {
    kStarted,      // connected, receive thread running
    kNotPrepared,  // no socket or no address: the session keeps its command connection, no message
    kConnectFailed,  // the DVR refused the AV connection: the session shows its message and ends
  };

  virtual ~AvControl() = default;
  // Opens the AV connection to host:avPort and starts the receive thread.
  virtual StartResult Start(const std::string& host, std::uint16_t avPort) = 0;
  // Shuts the AV connection down and ends the receive thread; callable from any thread, including
  // the receive thread itself, and when nothing runs.
  virtual void Stop() = 0;
  // `transferOn`: the DVR is transferring video.
  virtual void SetTransferOn(bool on) = 0;
  virtual bool TransferOn() const = 0;
};

}  // namespace tessaly::link
