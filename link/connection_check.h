// The connection check: a DVR can vanish from the network without closing its connections, so
// while the operator has it enabled the main window looks at the video stream every 30 seconds
// and, when no video arrived in that period, tests whether the DVR still accepts TCP
// connections on port 5000.
//
// Threads.  OnTick runs on the user-interface thread and never waits on the network: the probe
// runs on a thread of its own, bounded by a connect limit and ended early by Cancel.  The
// result is handed to a callback on that thread; the caller marshals it where it needs it.
// `videoSeen` is the AV receiver's flag, read and cleared here without a lock: a record that
// arrives between the test and the clearing counts in the next period.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

class ConnectionCheck {
 public:
  using Clock = std::chrono::steady_clock;
  // Called on the probe thread with the second attempt's answer.
  using Done = std::function<void(bool reachable)>;

  enum class TickResult {
    kVideoFlowing,  // video arrived in the period: videoSeen cleared, no probe
    kProbing,       // a probe started
    kBusy,          // the previous probe is still running: this tick is skipped
  };

  ConnectionCheck(std::function<bool()> videoSeen, std::function<void()> clearVideoSeen);
  // Cancels a running probe and waits for its thread (at most one poll slice).
  ~ConnectionCheck();
  ConnectionCheck(const ConnectionCheck&) = delete;
  ConnectionCheck& operator=(const ConnectionCheck&) = delete;

  // Tests probe a port the system chose and a limit of their own.
  void SetProbePort(std::uint16_t port) { port_ = port; }
  void SetConnectLimit(std::chrono::milliseconds limit) { limit_ = limit; }
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

  // One period of the check.  When no video was seen it probes address twice (the first
  // attempt only wakes the path; the second decides), clears videoSeen and calls done.
  TickResult OnTick(const std::string& address, Done done);
  // Ends a running probe without calling its done, and waits for its thread.
  void Cancel();
  bool Probing() const { return probing_.load(); }

 private:
  void Join();

  std::function<bool()> videoSeen_;
  std::function<void()> clearVideoSeen_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::uint16_t port_ = kProbePort;
  std::chrono::milliseconds limit_{kProbeConnectLimitMs};

  std::mutex threadMutex_;  // the thread handle: OnTick, Cancel and the destructor
  std::thread thread_;
  std::atomic<bool> probing_{false};
  std::atomic<bool> cancel_{false};
};

}  // namespace tessaly::link
