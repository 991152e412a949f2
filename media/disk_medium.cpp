#include "media/disk_medium.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace tessaly::media {

bool WorkerMedium::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  if (lba < 0 || lba >= units_ || out.size() < kDiskSectorBytes) return false;
  return worker_.ReadSectors(lba, 1, out, timeoutMs_) == 1;
}

bool WorkerMedium::ReadBlock(std::int64_t block, std::span<std::uint8_t> out) {
  if (block < 0 || block >= units_ || out.size() < kCdBlockBytes) return false;
  return worker_.ReadCdBlockAt(block, out, timeoutMs_) == 1;
}

namespace {

constexpr std::size_t kPageBytes = 4096;

std::uint8_t* PageAligned(std::uint8_t* bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(bytes);
  return bytes + ((kPageBytes - at % kPageBytes) % kPageBytes);
}

}  // namespace

ReadAheadMedium::ReadAheadMedium(const DiskReader& reader, std::int64_t units,
                                 std::size_t unitBytes, std::size_t windowBytes, int readTimeoutMs,
                                 StorageReadFunction read, int readers)
    : units_(std::max<std::int64_t>(units, 0)),
      sizeBytes_(units_ * static_cast<std::int64_t>(unitBytes)),
      // Whole sectors and whole blocks: a multiple of 2048.
      windowBytes_(std::max<std::size_t>(windowBytes / kCdBlockBytes, 1) * kCdBlockBytes),
      windows_((sizeBytes_ + static_cast<std::int64_t>(windowBytes_) - 1) /
               static_cast<std::int64_t>(windowBytes_)),
      readTimeoutMs_(std::max(0, readTimeoutMs)),
      read_(read ? std::move(read) : PosixPositionalRead()),
      fd_(reader.DuplicateDescriptor()),
      ring_(
          std::make_unique_for_overwrite<std::uint8_t[]>(windowBytes_ * kRingWindows + kPageBytes)),
      ringStart_(PageAligned(ring_.get())) {
  const int count = std::clamp(readers, 1, kRingWindows - 1);
  threads_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) threads_.emplace_back(&ReadAheadMedium::Run, this);
}

ReadAheadMedium::~ReadAheadMedium() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  taken_.fetch_add(1, std::memory_order_release);  // ends a wait for room at once
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t ReadAheadMedium::WindowFill(std::int64_t window) const {
  const auto bytes = static_cast<std::int64_t>(windowBytes_);
  return static_cast<std::size_t>(std::min<std::int64_t>(bytes, sizeBytes_ - window * bytes));
}

std::uint8_t* ReadAheadMedium::SlotBytes(std::int64_t window) const {
  return ringStart_ + static_cast<std::size_t>(window % kRingWindows) * windowBytes_;
}

void ReadAheadMedium::Run() {
  std::unique_lock lock(mutex_);
  const auto more = [&] { return next_ >= 0 && next_ < windows_; };
  // Reads on while the ring has room: never into the window the scan holds, nor into a slot
  // another reader is still filling (after a restart, with an older window).
  const auto room = [&] {
    return !dead_ && more() && next_ < current_ + kRingWindows && SlotOf(next_).reading < 0;
  };
  for (;;) {
    if (!quit_ && !dead_ && more() && !room()) {
      // The ring is full, and the scan takes its next window in a fraction of a millisecond:
      // waiting for that awake costs less than being woken (a sleeping thread on another core
      // is woken late enough to leave the scan without a window).
      const std::uint64_t taken = taken_.load(std::memory_order_acquire);
      lock.unlock();
      SpinWhile(taken_, taken, kRoomSpinUs);
      lock.lock();
    }
    changed_.wait(lock, [&] { return quit_ || room(); });
    if (quit_) return;
    const std::int64_t window = next_++;
    const std::uint64_t generation = generation_;
    Slot& slot = SlotOf(window);
    slot.window = -1;  // its bytes are being replaced
    slot.reading = window;
    slot.readingFor = generation;
    lock.unlock();

    const bool ok = ReadExactly(read_, fd_.Get(), {SlotBytes(window), WindowFill(window)},
                                window * static_cast<std::int64_t>(windowBytes_));

    lock.lock();
    slot.reading = -1;
    // A restart while the read went on: the scan wants other windows.
    if (generation == generation_) {
      slot.window = window;
      slot.ok = ok;
      // A failing drive is not asked for more.
      if (!ok) next_ = -1;
    }
    filled_.fetch_add(1, std::memory_order_release);
    changed_.notify_all();
  }
}

bool ReadAheadMedium::Take(std::int64_t window) {
  std::unique_lock lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = now + std::chrono::milliseconds(readTimeoutMs_);
  // Most windows arrive within the spin; only a slow read puts the scan to sleep.
  const auto spinUntil = now + std::chrono::microseconds(kWindowSpinUs);
  const Slot& slot = SlotOf(window);
  for (;;) {
    if (dead_) return false;
    if (slot.window == window) {
      current_ = window;
      taken_.fetch_add(1, std::memory_order_release);
      changed_.notify_all();
      return slot.ok;
    }
    // The window is on its way when it lies within the ring and a reader is reading it or the
    // read-ahead goes on towards it.
    const bool onItsWay = slot.reading == window && slot.readingFor == generation_;
    const bool coming = current_ >= 0 && window >= current_ && window < current_ + kRingWindows &&
                        (onItsWay || (next_ >= 0 && next_ <= window));
    if (!coming) {
      ++generation_;
      for (Slot& s : slots_) s.window = -1;
      next_ = window;
    }
    current_ = window;
    changed_.notify_all();
    const std::uint64_t generation = generation_;
    const auto arrived = [&] {
      return slot.window == window || next_ < 0 || generation != generation_;
    };
    const auto spinLeft = spinUntil - std::chrono::steady_clock::now();
    if (spinLeft > std::chrono::steady_clock::duration::zero()) {
      const std::uint64_t filled = filled_.load(std::memory_order_acquire);
      lock.unlock();
      SpinWhile(filled_, filled,
                static_cast<int>(
                    std::chrono::duration_cast<std::chrono::microseconds>(spinLeft).count()) +
                    1);
      lock.lock();
      continue;
    }
    if (!changed_.wait_until(lock, deadline, arrived)) {
      // No answer in time: the drive is not waited for again.
      dead_ = true;
      return false;
    }
  }
}

void ReadAheadMedium::SpinWhile(const std::atomic<std::uint64_t>& counter, std::uint64_t seen,
                                int us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (counter.load(std::memory_order_acquire) == seen &&
         std::chrono::steady_clock::now() < until) {
    // Lets the other side run first where it shares the core.
    std::this_thread::yield();
  }
}

std::int64_t ReadAheadMedium::Hold(std::int64_t offsetBytes, std::size_t bytes) {
  const auto want = static_cast<std::int64_t>(bytes);
  if (offsetBytes < 0 || want > sizeBytes_ || offsetBytes > sizeBytes_ - want) return -1;
  const auto fits = [&] {
    return windowStart_ >= 0 && offsetBytes >= windowStart_ &&
           offsetBytes + want <= windowStart_ + static_cast<std::int64_t>(windowFill_);
  };
  if (!fits()) {
    const std::int64_t window = offsetBytes / static_cast<std::int64_t>(windowBytes_);
    windowStart_ = -1;
    window_ = nullptr;
    windowFill_ = 0;
    if (!Take(window)) return -1;
    windowStart_ = window * static_cast<std::int64_t>(windowBytes_);
    window_ = SlotBytes(window);
    windowFill_ = WindowFill(window);
    bytesRead_ += windowFill_;
    if (!fits()) return -1;
  }
  return offsetBytes - windowStart_;
}

bool ReadAheadMedium::Read(std::int64_t offsetBytes, std::span<std::uint8_t> out) {
  const std::int64_t at = Hold(offsetBytes, out.size());
  if (at < 0) return false;
  std::memcpy(out.data(), window_ + at, out.size());
  return true;
}

const std::uint8_t* ReadAheadMedium::ViewSectors(std::int64_t lba, int count, int& held) {
  held = 0;
  if (count < 1 || lba < 0 || lba > std::numeric_limits<std::int64_t>::max() / kDiskSectorBytes) {
    return nullptr;
  }
  const std::int64_t at = Hold(lba * kDiskSectorBytes, kDiskSectorBytes);
  if (at < 0) return nullptr;
  // The sectors the window holds from there on, at most `count`.
  const auto inWindow = static_cast<std::int64_t>(windowFill_) - at;
  held = static_cast<int>(std::min<std::int64_t>(count, inWindow / kDiskSectorBytes));
  return window_ + at;
}

bool ReadAheadMedium::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  if (lba < 0 || out.size() < kDiskSectorBytes ||
      lba > std::numeric_limits<std::int64_t>::max() / kDiskSectorBytes) {
    return false;
  }
  return Read(lba * kDiskSectorBytes, out.first(kDiskSectorBytes));
}

bool ReadAheadMedium::ReadBlock(std::int64_t block, std::span<std::uint8_t> out) {
  if (block < 0 || out.size() < kCdBlockBytes ||
      block > std::numeric_limits<std::int64_t>::max() / kCdBlockBytes) {
    return false;
  }
  return Read(block * kCdBlockBytes, out.first(kCdBlockBytes));
}

bool MemoryMedium::Read(std::int64_t offsetBytes, std::span<std::uint8_t> out) {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  const auto want = static_cast<std::int64_t>(out.size());
  if (offsetBytes < 0 || want > size || offsetBytes > size - want) return false;
  std::memcpy(out.data(), bytes_.data() + offsetBytes, out.size());
  return true;
}

bool MemoryMedium::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  if (lba == failAt_ || lba < 0 || lba >= Units() || out.size() < kDiskSectorBytes) return false;
  return Read(lba * static_cast<std::int64_t>(unitBytes_), out.first(kDiskSectorBytes));
}

bool MemoryMedium::ReadBlock(std::int64_t block, std::span<std::uint8_t> out) {
  if (block == failAt_ || block < 0 || block >= Units() || out.size() < kCdBlockBytes) {
    return false;
  }
  return Read(block * static_cast<std::int64_t>(unitBytes_), out.first(kCdBlockBytes));
}

}  // namespace tessaly::media
