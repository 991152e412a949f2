// Connection: the one core object of the DVR link.  It owns the session (command side), the AV
// session, every command reader, the connection check and the periodic reconnection, and runs
// their lifecycle: idle -> connecting -> logged on -> streaming -> ending -> idle.
//
// Threads.  Every lifecycle step (connect, logon, AV start, teardown, re-logon, reconnection,
// connection check, the shutdown sequence) runs on the connection's own lifecycle thread, one
// after the other, so a teardown always completes (threads joined, sockets closed) before the
// next connect begins, and a teardown only ever closes the connection of its own attempt.  The
// public operations may be called from any thread and return at once; they queue a step.  A
// step that waits on the network (a connect, a pause, a probe) gives way as soon as another
// step is queued.  The command reader and the AV receive thread never end a session themselves:
// they ask the lifecycle thread, naming their attempt, and a request from an attempt that is no
// longer current is dropped.  The lifecycle thread joins the reader and the AV thread; the
// destructor joins the lifecycle thread.  Events go to ConnectionEvents from all three threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/av_control.h"
#include "link/av_session.h"
#include "link/connection_events.h"
#include "link/record_sink.h"
#include "link/record_tap.h"
#include "link/session.h"
#include "link/session_settings.h"

namespace tessaly::link {

// Points in the lifecycle where a test may hold the lifecycle thread, to reach an interleaving
// deterministically.  Called on the lifecycle thread with the attempt's number.
enum class LifecyclePoint {
  kCommandConnected,  // the command connection of an attempt is made, nothing started yet
  kLogonSent,         // the logon request is sent; its reply may be read at once
  kTeardownBegun,     // the session is marked closed; nothing stopped yet
  kAvStopped,         // the AV thread has been joined
  kCommandClosed,     // the command reader has been joined and its socket closed
};
using LifecycleHook = std::function<void(LifecyclePoint point, std::uint64_t number)>;

class Connection final : private AvHost, private SessionDriver {
 public:
  static constexpr int kConnectionCheckPeriodMs = 30000;

  Connection(ConnectionEvents& events, RecordSink& sink);
  // Ends a session that is still open and joins every thread; bounded by the teardown's bounds.
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Before the first Connect.
  void SetTiming(const SessionTiming& timing);
  void SetStreamObserver(AvStreamObserver* observer) { av_.SetObserver(observer); }
  void SetRecordTap(RecordTap* tap) { av_.SetRecordTap(tap); }
  void SetLiveViewSource(LiveViewSource source) { session_.SetLiveViewSource(std::move(source)); }
  // The configured `MaxCh` until the first logon tells the DVR's count.
  void SetChannelCount(int count) { session_.SetChannelCount(count); }
  // Tests: limits of the AV side and the probe port, a hook at the lifecycle points.
  AvSession& Av() { return av_; }
  void SetProbePort(std::uint16_t port) { probePort_ = port; }
  void SetLifecycleHook(LifecycleHook hook) { hook_ = std::move(hook); }

  // The operator's Connect with confirmed settings.  A session that is open is ended first; a
  // pending periodic reconnection gives way.  False only once the connection is being destroyed.
  bool Connect(const SessionSettings& settings);
  // The operator's disconnect.  Returns at once; the session is idle when the event says so.
  void Disconnect();
  // What the periodic reconnection does when its period has passed (the lifecycle thread runs
  // it on its own after each connect while `reconnectPeriodMs` is set; tests call it).
  void ReconnectNow();
  // What one tick of the connection check does (runs every 30 s while logged on with
  // `connectionCheck` set; tests call it).
  void CheckNow();
  // At program exit: the stop and session-end requests with their pauses, then the teardown.
  void Shutdown();
  // Waits until no step is queued or running and no session is open; false after `limit`.
  bool WaitUntilIdle(std::chrono::milliseconds limit) const;
  // Waits until every step queued so far has run (a session may stay open); false after `limit`.
  bool WaitUntilStepsDone(std::chrono::milliseconds limit) const;

  // Requests and the live start, from any thread; see Session.
  int SendCommand(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
                  std::uint32_t value, std::uint32_t flag) {
    return session_.SendCommand(kindValue, groupValue, codeValue, value, flag);
  }
  int StartLive(LiveStartOrigin origin) { return session_.StartLive(origin); }
  void SetPlaybackSelection(const PlaybackSelection& selection) {
    session_.SetPlaybackSelection(selection);
  }

  ConnectionState State() const { return state_.load(); }
  bool SessionClosed() const override { return session_.SessionClosed(); }
  bool LoggedOn() const override { return session_.LoggedOn(); }
  int ChannelCount() const override { return session_.ChannelCount(); }
  const Session& Values() const { return session_; }
  Session& Values() { return session_; }
  bool TransferOn() const { return av_.TransferOn(); }
  void SetTransferOn(bool on) { av_.SetTransferOn(on); }
  bool VideoSeen() const { return av_.VideoSeen(); }

 private:
  enum class StepKind { kConnect, kDisconnect, kEnd, kReconnect, kCheck, kShutdown, kQuit };
  struct Step {
    StepKind kind = StepKind::kDisconnect;
    Attempt attempt = Attempt::kOperator;
    std::optional<SessionSettings> settings;
    std::uint64_t number = 0;  // kEnd: the attempt that asks
    EndReason reason = EndReason::kNone;
    bool relogon = false;  // kEnd: a session-close notice, log on again
  };
  // The command connection of one attempt and its reader thread.
  struct Channel {
    explicit Channel(std::uint64_t n) : command(n) {}
    CommandChannel command;
    std::thread reader;
  };

  // AvHost: the AV receive thread, after a failed read.
  void StreamEnded(bool peerClosed) override;
  // SessionDriver: the command reader.
  void RequestEnd(std::uint64_t number, EndReason reason, bool relogon) override;
  void LogonAccepted(std::uint64_t number) override;
  // AvHost: the first complete record of an AV connection.
  void FirstRecord() override;

  void Queue(Step step);
  void Queue(StepKind kind);
  // The lifecycle thread.
  void Run();
  bool TakeStep(Step* step);
  // True when a step waits in the queue (the current step gives way) or the object is going.
  bool StepPending() const;
  bool PendingLocked() const;
  // Waits up to ms unless a step is queued meanwhile; false when it was cut short.
  bool Pause(int ms);

  void ConnectStep(Attempt attempt, const SessionSettings& settings);
  void EndStep(const Step& step);
  void ReconnectStep();
  void CheckStep();
  void ShutdownStep();
  // Ends the open session or attempt, if any: every thread joined, every socket closed.  True
  // when there was one.
  bool Teardown(EndReason reason);
  // Teardown, then kIdle when there was a session.
  void EndSession(EndReason reason, bool byOperator);
  void Publish(ConnectionState state, EndReason reason, bool byOperator);
  void At(LifecyclePoint point);
  void ArmTimers();

  ConnectionEvents& events_;
  AvSession av_;
  Session session_;
  SessionTiming timing_;
  std::uint16_t probePort_;
  LifecycleHook hook_;

  std::atomic<ConnectionState> state_{ConnectionState::kIdle};
  // Lifecycle thread only.
  std::unique_ptr<Channel> channel_;
  std::optional<std::chrono::steady_clock::time_point> reconnectDue_;
  std::optional<std::chrono::steady_clock::time_point> checkDue_;
  // The attempt whose session is open (0: none), for requests from the reader and AV threads.
  std::atomic<std::uint64_t> current_{0};
  // The attempt the AV side was last started for; its receive thread names it when it ends.
  std::atomic<std::uint64_t> avAttempt_{0};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Step> steps_;  // guarded by mutex_
  bool busy_ = false;       // guarded by mutex_: a step is running
  bool quitting_ = false;   // guarded by mutex_
  // The attempt being made or open, as events report it; written by the lifecycle thread under
  // mutex_, read by every thread that publishes.
  std::uint64_t attempts_ = 0;
  Attempt attempt_ = Attempt::kOperator;
  std::string address_;
  bool checkEnabled_ = false;
  // An accepted logon asks the lifecycle thread to start the check's period (its attempt).
  std::uint64_t armCheck_ = 0;
  std::thread thread_;  // the lifecycle thread; last, so everything above exists before it
};

}  // namespace tessaly::link
