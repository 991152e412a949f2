// The AV receiver: finds records on the AV byte stream by their sixteen 0xFF sync bytes, reads
// header and payload into one fixed record block and hands every record to the frame decoder
// (a RecordSink), to the window (an AvStreamObserver) and to the local recorder (a RecordTap).
// The stream is read in chunks into a fixed read buffer and the sync run is scanned there; a
// payload that has not arrived yet is read straight into the record block, never past the
// record's end.
//
// AvReceiver is the receive loop on any ByteSource, so that tests, fuzzers and benchmarks feed it
// from memory through the same code; AvStreamClient is the AV connection that runs it.
#pragma once

#include <netinet/in.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "link/av_control.h"
#include "link/record_sink.h"
#include "link/record_tap.h"
#include "link/timed_socket.h"

namespace tessaly::link {

// The window's side of the AV receiver.  Called on the receive thread for every record: the
// queries answer from state the GUI thread keeps up to date (atomics), and the notes are
// marshalled onto the GUI thread; no call waits for the GUI thread.
class AvStreamObserver {
 public:
  virtual ~AvStreamObserver() = default;
  // While the main window is minimised records are still read and recorded but not drawn.
  virtual bool Minimized() const = 0;
  // The Live page's `liveSpeed`, 0..20; below 20 every record waits 200 - 10 x liveSpeed ms.
  virtual int LiveSpeed() const = 0;
  // One frame-information line ("time text, channel, payload length") for the top of the list.
  virtual void FrameNote(const char* line) = 0;
  // A record with event flag A or B stamps its time text into the pane of its channel.
  virtual void PaneTimeText(int channel, const char* timeText) = 0;
};

// Where the receive loop reads from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // What has arrived, at least 1 and at most `capacity` bytes (capacity > 0): returns the count,
  // 0 when the peer closed, -1 on an error or when nothing arrived within the source's limit.
  virtual long ReadSome(std::uint8_t* buffer, std::size_t capacity) = 0;
  // The last failed read gave up because nothing arrived within the limit.
  virtual bool LastReadTimedOut() const { return false; }
};

inline constexpr std::size_t kRecordBlockBytes = 128000;
// One read takes at most this much of the stream: a few records of the largest pictures.
inline constexpr std::size_t kReadBufferBytes = 65536;
inline constexpr int kSyncRunLength = 16;
inline constexpr std::size_t kRecordHeaderBytes = 16;
inline constexpr int kMaxLiveSpeed = 20;

class AvReceiver {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;

  AvReceiver(ByteSource& source, RecordSink& sink, AvHost& host);
  AvReceiver(const AvReceiver&) = delete;
  AvReceiver& operator=(const AvReceiver&) = delete;

  // Set before the loop runs.
  void SetObserver(AvStreamObserver* observer) { observer_ = observer; }
  void SetRecordTap(RecordTap* tap) { tap_ = tap; }
  void SetVideoSeenFlag(std::atomic<bool>* videoSeen) { videoSeen_ = videoSeen; }
  // Replaces the pacing wait (tests); by default it waits on the stop request.
  void SetPause(Pause pause) { pause_ = std::move(pause); }

  // One step of the loop: 1 to go on, 0 to end.  A failed or timed-out read ends the loop and,
  // unless a stop was requested, tells the host first.
  int ReceiveOnce();

  // From any thread: the loop ends at its next step without telling the host, and a pacing
  // wait ends at once.
  void RequestStop();
  bool StopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

  // The record block: the 16 header bytes, then the payload.
  const std::uint8_t* Block() const { return block_.get(); }
  int SyncCount() const { return syncCount_; }

 private:
  int EndAfterFailedRead(long result);
  void Wait(std::chrono::milliseconds delay);
  // Reads from the source when nothing is buffered: the bytes buffered now, or the failed read's
  // result (0 peer closed, -1 error or time-out).
  long FillIfEmpty();
  // Scans the buffered bytes up to the end of a sync run: true when one ended (the header is
  // next), false when the buffer ran out first (the count goes on with the next read).
  bool ScanForSyncRun();
  // Exactly `length` bytes into `out`: the buffered ones first, the rest read straight into
  // `out`.  Returns `length`, or the failed read's result.
  long Take(std::uint8_t* out, std::size_t length);

  ByteSource& source_;
  RecordSink& sink_;
  AvHost& host_;
  AvStreamObserver* observer_ = nullptr;
  RecordTap* tap_ = nullptr;
  std::atomic<bool>* videoSeen_ = nullptr;
  Pause pause_;

  std::unique_ptr<std::uint8_t[]> block_;
  // Bytes read from the source and not looked at yet: [readAt_, readEnd_) of readBuffer_.
  std::unique_ptr<std::uint8_t[]> readBuffer_;
  std::size_t readAt_ = 0;
  std::size_t readEnd_ = 0;
  int syncCount_ = 0;
  char noteLine_[96] = {};

  bool firstRecordSeen_ = false;
  std::atomic<bool> stopRequested_{false};
  std::mutex waitMutex_;
  std::condition_variable waitWake_;
};

// The AV connection: a TimedSocket that resolves and connects to the DVR's AV port and runs the
// receive loop on itself.  Created by AvSession for each connection.
class AvStreamClient final : public TimedSocket, private ByteSource {
 public:
  static constexpr std::chrono::milliseconds kDefaultConnectLimit{10000};

  AvStreamClient(RecordSink& sink, AvHost& host);
  ~AvStreamClient() override;

  // Makes the stream socket and fills the address record with the first IPv4 address of `host`
  // and `port`; `type` is not used.  1 when a socket exists and the record is filled, else 0.
  int Create(std::uint16_t port, SocketType type, const char* host) override;
  // Connects with the stored address record, waiting at most the connect limit and giving up
  // once cancelled() returns true (asked every poll slice); the socket then reads without
  // blocking.
  bool ConnectStored(const std::function<bool()>& cancelled = {});
  const sockaddr_in& Address() const { return address_; }
  void SetConnectLimit(std::chrono::milliseconds limit) { connectLimit_ = limit; }

  AvReceiver& Receiver() { return receiver_; }
  int ReceiveOnce() { return receiver_.ReceiveOnce(); }
  // From any thread: ends the loop and wakes a blocked read.  The socket stays open until the
  // client is destroyed, after its thread has ended.
  void RequestStop();

 private:
  long ReadSome(std::uint8_t* buffer, std::size_t capacity) override;
  bool LastReadTimedOut() const override;

  sockaddr_in address_{};
  bool addressFilled_ = false;
  std::chrono::milliseconds connectLimit_ = kDefaultConnectLimit;
  AvReceiver receiver_;
};

}  // namespace tessaly::link
