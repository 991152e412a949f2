// The connection session with one DVR: the command connection, the command worker that reads
// and dispatches every 52-byte reply, logon, disconnect, re-logon after a session-close notice
// and the periodic reconnection.
//
// Threads.  The user-interface thread calls Connect, OperatorDisconnect, ReconnectTick,
// Shutdown, StartLive, SendCommand and the setters.  Each connection attempt runs on a command
// worker: it connects (so the GUI thread never waits on the network), sends the logon request,
// starts the AV side and then reads replies.  Disconnect runs on any thread, the worker and the
// AV receive thread included.  The single-word session values are atomics; the lists and the
// playback selection sit under their own locks.  The observer, the AV control and this object
// outlive every worker: the destructor joins them all.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/av_control.h"
#include "link/command_client.h"
#include "link/command_packet.h"
#include "link/session_observer.h"
#include "link/session_settings.h"

namespace tessaly::link {

class Session final : public AvHost {
 public:
  // After this many logon attempts whose first read failed, periodic reconnection gives up.
  static constexpr int kMaxConnectFailures = 5;
  static constexpr int kConnectionCheckPeriodMs = 30000;
  // What WorkerEnded reports when a fault (an exception) ended the worker.
  static constexpr int kWorkerFault = -1;

  Session(SessionObserver& observer, AvControl& av);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Both before the first Connect.
  void SetTiming(SessionTiming timing);
  // Clears `videoSeen` after each logon (the AV side owns the flag).
  void SetVideoSeenReset(std::function<void()> reset);

  // The operator's Connect, after the settings dialog ended with OK.  Starts a worker that
  // connects and logs on; a failed connect shows "ConnectSocket failed!".  A periodic
  // reconnection that has not opened its session yet gives way to it.  1 when started, 0 when a
  // session is open or another attempt is still running.
  int Connect(const SessionSettings& settings);
  // The toggle pressed while connected: Disconnect and reset the window.
  void OperatorDisconnect();
  // Ends the session; idempotent.  From a thread other than the worker it waits (bounded) for
  // the worker to end; on the worker it does not wait for itself.
  void Disconnect() override;
  // Timer 5: tear the session down and build it again after the reconnect pause, on a worker.
  void ReconnectTick();
  // At window destruction: the stop and session-end requests with their waits, then Disconnect.
  void Shutdown();

  // Builds one request and writes it whole.  0 without sending when the command connection is
  // not open or the request is suppressed; otherwise what the write returns.
  int SendCommand(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
                  std::uint32_t value, std::uint32_t flag);
  // Live "Play" (and after remote playback "Play"), once the caller has left the current view:
  // sets `transferOn` and sends code 5 or code 128.  0 when not logged on.
  int StartLive(LiveStartOrigin origin);

  // What list playback and time search requests carry.
  void SetPlaybackSelection(const PlaybackSelection& selection);

  // AvHost.
  bool SessionClosed() const override { return sessionClosed_.load(); }
  bool LoggedOn() const override { return loggedOn_.load(); }

  ViewMode GetViewMode() const { return viewMode_.load(); }
  void SetViewMode(ViewMode mode) { viewMode_.store(mode); }
  int PtzChannel() const { return ptzChannel_.load(); }
  void SetPtzChannel(int channel) { ptzChannel_.store(channel); }
  int ChannelCount() const { return channelCount_.load(); }
  // Before the first logon: the configured `MaxCh`.
  void SetChannelCount(int count) { channelCount_.store(count); }
  int DvrDisks() const { return dvrDisks_.load(); }
  int ConnectFailures() const { return connectFailures_.load(); }

  std::uint32_t ListCount(ListKind kind) const;
  bool ListWasReceived(ListKind kind) const;
  void ClearListReceived(ListKind kind);
  // Copies up to capacity bytes of the list buffer; returns the bytes copied.
  std::size_t CopyList(ListKind kind, std::uint8_t* out, std::size_t capacity) const;

  // Workers that have not ended yet (one while a session reads, none when closed).
  std::size_t RunningWorkers() const;

 private:
  // The four buttons a logon attempt enables, whatever its outcome.
  static const std::vector<SessionButton> kLogonButtons;

  enum class Attempt { kConnect, kRelogon, kReconnect };
  struct Worker {
    std::thread thread;
    bool finished = false;  // under workersMutex_
  };
  struct ListStore {
    std::array<std::uint8_t, kListBufferBytes> bytes{};
    std::uint32_t count = 0;
    bool received = false;
  };

  // Workers.
  bool StartWorker(Attempt attempt, std::uint64_t generation);
  void RunWorker(Attempt attempt, std::uint64_t generation);
  bool OnWorkerThread() const;
  // Joins ended workers other than the calling one; true when no other worker still runs.
  bool ReapWorkers(int waitMs);
  // Waits up to ms; false when the attempt of this generation was cancelled meanwhile.
  bool PauseUnlessCancelled(int ms, std::uint64_t generation);
  bool Cancelled(std::uint64_t generation) const;

  // Replies (session_replies.cpp).
  // Reads while the session of this generation is open.
  int ReadReplies(std::uint64_t generation);
  void HandleControlReply(const Reply& reply);
  // A status notice (group 1, code 2).
  void HandleStatus(std::uint8_t status);
  // Status 1, 2 and 9 mean the same in a status notice and in the answer to code 5.
  void ApplyDvrStatus(std::uint8_t status);
  // False when the session ends with this reply.
  bool HandleLogonReply(const Reply& reply);
  void HandleListCount(ListKind kind, const Reply& reply);
  void HandleListChunk(ListKind kind, const Reply& reply);
  // Reads exactly bytes into the staging buffer's start; true when all arrived.
  bool ReadStaging(std::size_t bytes);
  bool Discard(std::uint64_t bytes);
  void StoreList(ListKind kind, std::size_t offset, std::size_t bytes, bool setCount);
  void Relogon();
  // Disconnect's work.  True when this call closed the session; *generation is the generation
  // it started, which an attempt made on behalf of this very Disconnect carries.
  bool EndSession(std::uint64_t* generation);

  void ShowIdleWindow();

  SessionObserver& observer_;
  AvControl& av_;
  CommandClient client_;
  SessionTiming timing_;
  std::function<void()> videoSeenReset_;

  // Settings of the current session: written by Connect only while no worker runs.
  mutable std::mutex settingsMutex_;
  SessionSettings settings_;
  PlaybackSelection selection_;

  std::atomic<bool> sessionClosed_{true};
  std::atomic<bool> loggedOn_{false};
  std::atomic<std::int32_t> dvrDisks_{-1};
  std::atomic<int> channelCount_{16};
  std::atomic<ViewMode> viewMode_{ViewMode::kLive};
  std::atomic<int> ptzChannel_{0};
  std::atomic<int> connectFailures_{0};

  // Each Disconnect starts a new generation; an attempt of an older one gives up.  The lock makes
  // "still current, so open the session" one step against Disconnect.
  mutable std::mutex lifecycleMutex_;
  std::condition_variable lifecycleChanged_;
  std::atomic<std::uint64_t> generation_{0};
  bool destroying_ = false;  // under lifecycleMutex_
  // The generation a periodic reconnection was started for; while it is current and no session
  // is open the reconnection is still pausing or connecting, and an operator Connect replaces it.
  std::uint64_t reconnectGeneration_ = ~std::uint64_t{0};  // under lifecycleMutex_

  mutable std::mutex workersMutex_;
  std::condition_variable workerEnded_;
  std::list<Worker> workers_;

  mutable std::mutex listMutex_;
  std::array<ListStore, 2> lists_;
  // Only the reading worker touches it; lists arrive here before they are published.
  std::array<std::uint8_t, kListBufferBytes> staging_{};
};

}  // namespace tessaly::link
