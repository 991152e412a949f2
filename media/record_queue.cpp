#include "media/record_queue.h"

#include <algorithm>
#include <cstring>

#include "link/av_stream_client.h"

namespace tessaly::media {

namespace {

// Each entry in the ring: a 4-byte length, then the block.  A length of 0 marks a stop.
constexpr std::size_t kLengthBytes = 4;
constexpr std::uint32_t kStopMarker = 0;

}  // namespace

RecordQueue::RecordQueue(LocalRecorder& recorder, std::size_t capacityBytes)
    : recorder_(recorder),
      capacity_(std::max(capacityBytes, link::kRecordBlockBytes + 2 * kLengthBytes)),
      ring_(new std::uint8_t[capacity_]),
      scratch_(new std::uint8_t[link::kRecordBlockBytes]),
      thread_(&RecordQueue::Run, this) {}

RecordQueue::~RecordQueue() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
    held_ = false;
  }
  changed_.notify_all();
  thread_.join();
}

bool RecordQueue::IsRecording() const {
  return !stopping_.load() && recorder_.IsRecording();
}

void RecordQueue::Put(const std::uint8_t* bytes, std::size_t length) {
  std::size_t tail = (head_ + used_) % capacity_;
  const std::size_t first = std::min(length, capacity_ - tail);
  std::memcpy(ring_.get() + tail, bytes, first);
  std::memcpy(ring_.get(), bytes + first, length - first);
  used_ += length;
}

void RecordQueue::Take(std::uint8_t* bytes, std::size_t length) {
  const std::size_t first = std::min(length, capacity_ - head_);
  std::memcpy(bytes, ring_.get() + head_, first);
  std::memcpy(bytes + first, ring_.get(), length - first);
  head_ = (head_ + length) % capacity_;
  used_ -= length;
}

void RecordQueue::Append(const std::uint8_t* block, std::size_t blockLength) {
  if (block == nullptr || blockLength == 0 || blockLength > link::kRecordBlockBytes) return;
  if (!IsRecording()) return;
  bool overflow = false;
  {
    std::lock_guard lock(mutex_);
    // Room is kept for one stop marker, so that a stop can always be queued.
    if (FreeBytes() < kLengthBytes + blockLength + kLengthBytes) {
      dropped_.fetch_add(1);
      overflow = !overflowed_.exchange(true);
      if (overflow) {
        stopping_ = true;
        const std::uint8_t marker[kLengthBytes] = {0, 0, 0, 0};
        Put(marker, kLengthBytes);
        ++stopsQueued_;
      }
    } else {
      const auto length = static_cast<std::uint32_t>(blockLength);
      const std::uint8_t prefix[kLengthBytes] = {
          static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
      Put(prefix, kLengthBytes);
      Put(block, blockLength);
    }
  }
  changed_.notify_all();
  if (overflow && overflow_) overflow_();
}

void RecordQueue::StopLater() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (FreeBytes() >= kLengthBytes) {
      const std::uint8_t marker[kLengthBytes] = {0, 0, 0, 0};
      Put(marker, kLengthBytes);
      ++stopsQueued_;
    }
  }
  changed_.notify_all();
}

bool RecordQueue::WaitDrained(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return used_ == 0 && !writing_; });
}

void RecordQueue::HoldWriter(bool hold) {
  {
    std::lock_guard lock(mutex_);
    held_ = hold;
  }
  changed_.notify_all();
}

void RecordQueue::Run() {
  for (;;) {
    std::uint32_t length = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return (used_ > 0 && !held_) || (quitting_ && !held_); });
      if (used_ == 0) return;  // quitting, everything written
      std::uint8_t prefix[kLengthBytes] = {};
      Take(prefix, kLengthBytes);
      length = static_cast<std::uint32_t>(prefix[0]) | static_cast<std::uint32_t>(prefix[1]) << 8 |
               static_cast<std::uint32_t>(prefix[2]) << 16 |
               static_cast<std::uint32_t>(prefix[3]) << 24;
      if (length != kStopMarker) Take(scratch_.get(), length);
      if (length == kStopMarker) --stopsQueued_;
      writing_ = true;
    }
    if (length == kStopMarker) {
      recorder_.Toggle(RecordAction::kStop);
    } else {
      recorder_.Append(scratch_.get(), length);
    }
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
      // The last stop has been carried out: a recording started from now on takes records.
      if (length == kStopMarker && stopsQueued_ == 0) {
        stopping_ = false;
        overflowed_ = false;
      }
    }
    changed_.notify_all();
  }
}

}  // namespace tessaly::media
