// The seam between the connection core and the AV receiver.
//
// The core (command connection, reader, logon) starts and stops the AV side through AvControl;
// the AV receiver asks the core about its state and reports the end of its stream through
// AvHost.  Both sides are implemented in this library; tests put fakes on either side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessaly::link {

// The core as the AV receive thread sees it.  Every call is safe from that thread and returns
// at once.
class AvHost {
 public:
  virtual ~AvHost() = default;
  virtual bool SessionClosed() const = 0;
  virtual bool LoggedOn() const = 0;
  // The DVR's channel count: records of channels it does not have are not shown.
  virtual int ChannelCount() const = 0;
  // The first complete record of this AV connection.
  virtual void FirstRecord() = 0;
  // A read failed or timed out (peerClosed: the DVR closed the connection or reset it).  The
  // host ends the session later, on its own thread; the receive loop ends after this call.
  virtual void StreamEnded(bool peerClosed) = 0;
};

// The AV side as the core sees it.
class AvControl {
 public:
  enum class StartResult {
    kStarted,      // connected, receive thread running
    kNotPrepared,  // no socket or no address: the session keeps its command connection, no message
    kConnectFailed,  // the DVR refused the AV connection: the session shows its message and ends
  };

  virtual ~AvControl() = default;
  // Opens the AV connection to host:avPort and starts the receive thread.  The connect gives up
  // early (kConnectFailed) once cancelled() returns true; it is asked every poll slice.
  virtual StartResult Start(const std::string& host, std::uint16_t avPort,
                            const std::function<bool()>& cancelled) = 0;
  // Shuts the AV connection down and joins the receive thread.  Never called on that thread.
  virtual void Stop() = 0;
  // `transferOn`: the DVR is transferring video.
  virtual void SetTransferOn(bool on) = 0;
  virtual bool TransferOn() const = 0;
};

}  // namespace tessaly::link
