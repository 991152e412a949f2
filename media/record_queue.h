// RecordQueue: the AV receiver's way to the local recorder.  The receive thread must never wait
// on a disk (a stalled or slow medium would hold up the stream, the session's teardown and the
// program's exit), so it only copies each record into a ring of fixed size; a writer thread of
// the queue's own appends the records to the recorder in order.
//
// When the disk does not keep up and the ring is full, records would be lost: the recording is
// stopped instead and the observer is told once, so that no video goes missing silently.
//
// Threads: Append and IsRecording on the receive thread; StopLater, WaitDrained on the GUI
// thread (or any); the writer thread is joined by the destructor, after it has written what was
// queued.  The recorder and the observer outlive the queue.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "link/record_tap.h"
#include "media/local_recorder.h"

namespace tessaly::media {

class RecordQueue final : public link::RecordTap {
 public:
  // About three seconds of sixteen channels at full rate.
  static constexpr std::size_t kDefaultCapacityBytes = std::size_t{16} << 20;
  // Called once on the receive thread when the ring overflowed and the recording is stopped; it
  // must return at once.
  using Overflow = std::function<void()>;

  explicit RecordQueue(LocalRecorder& recorder, std::size_t capacityBytes = kDefaultCapacityBytes);
  ~RecordQueue() override;
  RecordQueue(const RecordQueue&) = delete;
  RecordQueue& operator=(const RecordQueue&) = delete;

  void SetOverflow(Overflow overflow) { overflow_ = std::move(overflow); }

  // link::RecordTap.
  bool IsRecording() const override;
  void Append(const std::uint8_t* block, std::size_t blockLength) override;

  // Closes the recording after the records queued so far, on the writer thread; from now on no
  // record is queued.  Returns at once.
  void StopLater();
  // Waits until every record and stop queued so far is done; false after `limit`.
  bool WaitDrained(std::chrono::milliseconds limit);
  // Records dropped because the ring was full.
  std::uint64_t Dropped() const { return dropped_.load(); }
  // Tests: hold the writer before its next write, as a stalled disk would.
  void HoldWriter(bool hold);

 private:
  void Run();
  // Both under mutex_.
  std::size_t FreeBytes() const { return capacity_ - used_; }
  void Put(const std::uint8_t* bytes, std::size_t length);
  void Take(std::uint8_t* bytes, std::size_t length);

  LocalRecorder& recorder_;
  Overflow overflow_;
  const std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> ring_;
  // The writer's copy of one record, so that the lock is not held while writing.
  std::unique_ptr<std::uint8_t[]> scratch_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;               // next byte to take; guarded by mutex_
  std::size_t used_ = 0;               // guarded by mutex_
  std::size_t stopsQueued_ = 0;        // guarded by mutex_: stop markers in the ring
  bool writing_ = false;               // guarded by mutex_: the writer holds a record
  bool held_ = false;                  // guarded by mutex_
  bool quitting_ = false;              // guarded by mutex_
  std::atomic<bool> stopping_{false};  // no more records until the recorder restarts
  std::atomic<bool> overflowed_{false};
  std::atomic<std::uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace tessaly::media
