// AvSession: the AV side of a DVR session.  Start opens the AV connection and its receive
// thread, Stop shuts the connection down and joins the thread.
//
// Threads: Start and Stop run on the connection core's lifecycle thread (never on the receive
// thread); the flags may be read and written anywhere.  The receive thread never blocks in a
// call out for long (the recorder and the window take records through queues), so Stop's join
// is bounded by one record's decode.  The sink, host, observer and tap outlive the AvSession.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/av_control.h"
#include "link/av_stream_client.h"
#include "link/record_sink.h"
#include "link/record_tap.h"

namespace tessaly::link {

class AvSession final : public AvControl {
 public:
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

  StartResult Start(const std::string& host, std::uint16_t avPort,
                    const std::function<bool()>& cancelled) override;
  void Stop() override;
  void SetTransferOn(bool on) override { transferOn_.store(on); }
  bool TransferOn() const override { return transferOn_.load(); }

  // `videoSeen`: set by every complete record, read and cleared by the connection check.
  bool VideoSeen() const { return videoSeen_.load(); }
  void ClearVideoSeen() { videoSeen_.store(false); }
  // The receive thread of the current connection is running.
  bool Running() const { return running_.load(); }
  // The local recorder's active flag.
  bool Recording() const { return tap_ != nullptr && tap_->IsRecording(); }

 private:
  // Ends and joins the receive thread and closes the socket; the transfer flag stays.
  void StopReceiving();

  AvHost& host_;
  RecordSink& sink_;
  AvStreamObserver* observer_ = nullptr;
  RecordTap* tap_ = nullptr;
  std::chrono::milliseconds noProgressLimit_ = TimedSocket::kDefaultNoProgressLimit;
  std::chrono::milliseconds connectLimit_ = AvStreamClient::kDefaultConnectLimit;

  std::atomic<bool> transferOn_{false};
  std::atomic<bool> videoSeen_{false};
  std::atomic<bool> running_{false};

  // Start and Stop only (one thread).
  std::unique_ptr<AvStreamClient> client_;
  std::thread thread_;
};

}  // namespace tessaly::link
