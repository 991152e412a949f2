// AvSession: the AV side of a DVR session.  Start opens the AV connection and its receive thread,
// Stop ends both; the session (AvHost) starts it after the logon request and stops it from its
// Disconnect, on any thread, including the receive thread itself after a failed read.
//
// Threads: Start, Stop and the destructor may run on any thread except that Start and the
// destructor never run on the receive thread.  The sink, host, observer and tap outlive the
// AvSession; each is used by the receive thread only while it runs, and a thread abandoned by
// the destructor finishes at most the one call out it is in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/av_control.h"
#include "link/av_stream_client.h"
#include "link/record_sink.h"
#include "link/record_tap.h"

namespace tessaly::link {

class AvSession final : public AvControl {
 public:
  // How long Stop waits for the receive thread before leaving it to end on its own; the thread
  // is then joined by a later Start once it has ended, or by the destructor.
  static constexpr std::chrono::milliseconds kStopWait{200};
  // How long the destructor waits, in all, for receive threads still on their way out.  A thread
  // that is still inside a call out (a decode, a record write) after that is abandoned: it frees
  // its own connection when it ends and calls nothing of the owner's again.
  static constexpr std::chrono::milliseconds kDestroyWait{1000};

  AvSession(AvHost& host, RecordSink& sink);
  ~AvSession() override;
  AvSession(const AvSession&) = delete;
  AvSession& operator=(const AvSession&) = delete;

  // Set before Start.
  void SetObserver(AvStreamObserver* observer) { observer_ = observer; }
  void SetRecordTap(RecordTap* tap) { tap_ = tap; }
  // Tests shorten the limits.
  void SetNoProgressLimit(std::chrono::milliseconds limit) { noProgressLimit_ = limit; }
  void SetConnectLimit(std::chrono::milliseconds limit) { connectLimit_ = limit; }
  void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }
  void SetDestroyWait(std::chrono::milliseconds wait) { destroyWait_ = wait; }

  StartResult Start(const std::string& host, std::uint16_t avPort) override;
  void Stop() override;
  void SetTransferOn(bool on) override { transferOn_.store(on); }
  bool TransferOn() const override { return transferOn_.load(); }

  // `videoSeen`: set by every complete record, read and cleared by the connection check.
  bool VideoSeen() const { return videoSeen_.load(); }
  void ClearVideoSeen() { videoSeen_.store(false); }
  // The receive thread of the current connection is running.
  bool Running() const;
  // The local recorder's active flag.
  bool Recording() const { return tap_ != nullptr && tap_->IsRecording(); }

 private:
  // One connection: the client and the thread that runs its loop.  The thread marks `finished`
  // as its last touch of the client, unless the connection was `abandoned` to it: then the thread
  // owns it and deletes it as it ends.  Both flags are guarded by `mutex`.
  struct Receive {
    std::unique_ptr<AvStreamClient> client;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool abandoned = false;
  };
  static void Run(Receive* receive);
  // Joins the retired threads that have ended; never waits for one that still runs.
  void ReapEnded();

  AvHost& host_;
  RecordSink& sink_;
  AvStreamObserver* observer_ = nullptr;
  RecordTap* tap_ = nullptr;
  std::chrono::milliseconds noProgressLimit_ = TimedSocket::kDefaultNoProgressLimit;
  std::chrono::milliseconds connectLimit_ = AvStreamClient::kDefaultConnectLimit;
  std::chrono::milliseconds stopWait_ = kStopWait;
  std::chrono::milliseconds destroyWait_ = kDestroyWait;

  std::atomic<bool> transferOn_{false};
  std::atomic<bool> videoSeen_{false};

  mutable std::mutex mutex_;
  std::unique_ptr<Receive> current_;  // guarded by mutex_
  // Stopped connections whose threads may still be on their way out: stopped from their own
  // thread, or slower than kStopWait.  Guarded by mutex_.
  std::vector<std::unique_ptr<Receive>> retired_;
};

}  // namespace tessaly::link
