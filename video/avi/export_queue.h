// ExportQueue: the hand-off between the picture sources (the renderer's call on the AV receive
// thread, the file player, an offline export's loop) and the AVI export's writer thread.  A
// source prepares the exported picture (resampled, captioned) straight into an entry taken from
// a pool of fixed size and queues it; the writer thread encodes and writes the entries in order.
// Encoding and the disk never run on a source's thread, so a stalled medium cannot hold up the
// stream or the session's teardown.
//
// Besides pictures the queue carries two markers: "close this channel's file" (after the entries
// queued before it) and "end of run" (close every file of the run).  Markers have room of their
// own and are never refused, so a stop can always be queued.
//
// The pool grows on demand up to a byte budget; when it is spent, Acquire gives nothing (a live
// source must not wait) or waits with a bound (an offline source may).
//
// Threads: Acquire/Queue/Return/QueueClose/QueueEnd on any source thread or the GUI thread;
// Pop/Done on the one writer thread; WaitDrained/Hold on any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "video/render/picture.h"

namespace tessaly::video {

class ExportQueue {
 public:
  // A picture ready to be written, with the channel it belongs to.
  struct Entry {
    Picture picture;
    std::string title;
    std::string timeText;
    int channel = 0;
  };
  enum class Kind { kPicture, kCloseChannel, kEndRun };
  struct Item {
    Kind kind = Kind::kPicture;
    std::uint64_t run = 0;
    int channel = 0;          // kPicture (the entry's) and kCloseChannel
    Entry* entry = nullptr;   // kPicture only
  };

  // About four seconds of sixteen CIF channels at full rate.
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMaxEntries = 256;

  explicit ExportQueue(std::size_t budgetBytes = kDefaultBudgetBytes);
  ExportQueue(const ExportQueue&) = delete;
  ExportQueue& operator=(const ExportQueue&) = delete;

  // A free entry for a picture of about `pictureBytes`, or null when the budget is spent and
  // none came free within `wait` (zero: do not wait).  The caller fills it and hands it back with
  // Queue or Return.
  Entry* Acquire(std::size_t pictureBytes, std::chrono::milliseconds wait);
  void Queue(Entry* entry, std::uint64_t run);
  void Return(Entry* entry);
  void QueueClose(std::uint64_t run, int channel);
  void QueueEnd(std::uint64_t run);

  // Writer thread: the next item, waiting for one; false once Quit was asked and nothing is left.
  bool Pop(Item& item);
  // Writer thread: `item` is handled (its entry goes back to the pool).
  void Done(const Item& item);
  void Quit();

  // Waits until everything queued so far is handled; false after `limit`.
  bool WaitDrained(std::chrono::milliseconds limit);
  // Drops the pixels of the free entries (after an export, so a burst does not keep its memory).
  void Trim();
  // Tests: hold the writer before its next item, as a stalled disk would.
  void Hold(bool hold);

 private:
  void Push(const Item& item);  // under mutex_

  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Entry>> entries_;  // the pool; guarded by mutex_
  std::vector<Entry*> free_;                     // guarded by mutex_
  std::size_t largestPicture_ = 0;               // guarded by mutex_: bytes, for the budget
  // The FIFO ring: room for every entry plus a close per channel and two ends.
  std::vector<Item> ring_;   // guarded by mutex_
  std::size_t head_ = 0;     // guarded by mutex_
  std::size_t count_ = 0;    // guarded by mutex_
  bool busy_ = false;        // guarded by mutex_: the writer holds an item
  bool held_ = false;        // guarded by mutex_
  bool quitting_ = false;    // guarded by mutex_
};

}  // namespace tessaly::video
