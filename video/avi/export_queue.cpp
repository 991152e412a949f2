#include "video/avi/export_queue.h"

namespace tessaly::video {
namespace {

// Markers of two runs at most are queued at once (a run being closed and the next one): a close
// for each of sixteen channels and an end each.
constexpr std::size_t kMarkerRoom = 2 * (16 + 1);

}  // namespace

ExportQueue::ExportQueue(std::size_t budgetBytes)
    : budget_(budgetBytes), ring_(kMaxEntries + kMarkerRoom) {
  entries_.reserve(kMaxEntries);
  free_.reserve(kMaxEntries);
}

ExportQueue::Entry* ExportQueue::Acquire(std::size_t pictureBytes,
                                         std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (pictureBytes > largestPicture_) largestPicture_ = pictureBytes;
  const auto mayGrow = [&] {
    return entries_.size() < kMaxEntries &&
           (entries_.empty() || (entries_.size() + 1) * largestPicture_ <= budget_);
  };
  if (free_.empty() && !mayGrow() && wait.count() > 0) {
    changed_.wait_for(lock, wait, [&] { return !free_.empty() || quitting_; });
  }
  if (!free_.empty()) {
    Entry* entry = free_.back();
    free_.pop_back();
    return entry;
  }
  if (!mayGrow()) return nullptr;
  entries_.push_back(std::make_unique<Entry>());
  return entries_.back().get();
}

void ExportQueue::Return(Entry* entry) {
  if (entry == nullptr) return;
  std::lock_guard lock(mutex_);
  free_.push_back(entry);
  changed_.notify_all();
}

void ExportQueue::Push(const Item& item) {
  // Room is guaranteed: every entry has a place, and markers have their own.
  ring_[(head_ + count_) % ring_.size()] = item;
  ++count_;
  changed_.notify_all();
}

void ExportQueue::Queue(Entry* entry, std::uint64_t run) {
  std::lock_guard lock(mutex_);
  Push({Kind::kPicture, run, entry->channel, entry});
}

void ExportQueue::QueueClose(std::uint64_t run, int channel) {
  std::lock_guard lock(mutex_);
  Push({Kind::kCloseChannel, run, channel, nullptr});
}

void ExportQueue::QueueEnd(std::uint64_t run) {
  std::lock_guard lock(mutex_);
  Push({Kind::kEndRun, run, 0, nullptr});
}

bool ExportQueue::Pop(Item& item) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (count_ > 0 && !held_) || (quitting_ && count_ == 0); });
  if (count_ == 0) return false;
  item = ring_[head_];
  head_ = (head_ + 1) % ring_.size();
  --count_;
  busy_ = true;
  return true;
}

void ExportQueue::Done(const Item& item) {
  std::lock_guard lock(mutex_);
  if (item.entry != nullptr) free_.push_back(item.entry);
  busy_ = false;
  changed_.notify_all();
}

void ExportQueue::Quit() {
  std::lock_guard lock(mutex_);
  quitting_ = true;
  held_ = false;
  changed_.notify_all();
}

bool ExportQueue::WaitDrained(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return count_ == 0 && !busy_; });
}

void ExportQueue::Trim() {
  std::lock_guard lock(mutex_);
  for (Entry* entry : free_) entry->picture = Picture();
}

void ExportQueue::Hold(bool hold) {
  std::lock_guard lock(mutex_);
  held_ = hold;
  changed_.notify_all();
}

}  // namespace tessaly::video
