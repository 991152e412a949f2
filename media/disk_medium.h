// DiskMedium: the reads the disk layouts make of a DVR disk, one 512-byte sector or one 2048-byte
// CD-ROM block at an explicit position.  The layouts know nothing of devices: the paced scan
// reads through the device's read worker (a read stuck in the kernel is answered by a time-out),
// the headless scan through a read-ahead window, the tests from memory.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "link/unique_fd.h"
#include "media/storage_device.h"
#include "media/storage_read_worker.h"

namespace tessaly::media {

class DiskMedium {
 public:
  virtual ~DiskMedium() = default;
  // Sectors (hard disk) or blocks (CD-ROM) the medium holds.
  virtual std::int64_t Units() const = 0;
  // Fills `out` (512 bytes) with sector `lba`.  False on an error, a time-out or past the end.
  virtual bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) = 0;
  // Fills `out` (2048 bytes) with block `block`; the same results.
  virtual bool ReadBlock(std::int64_t block, std::span<std::uint8_t> out) = 0;
  // Up to `count` whole sectors from `lba`, back to back where the medium already holds them,
  // valid until its next call: their number in `held` (at least 1).  nullptr when it cannot
  // (then ReadSector says why).  Spares a copy and a call per sector.
  virtual const std::uint8_t* ViewSectors(std::int64_t /*lba*/, int /*count*/, int& held) {
    held = 0;
    return nullptr;
  }
};

// The medium a disk reader has open, read through its read worker: no read waits longer than
// `timeoutMs`.
class WorkerMedium final : public DiskMedium {
 public:
  WorkerMedium(StorageReadWorker& worker, std::int64_t units, int timeoutMs)
      : worker_(worker), units_(units), timeoutMs_(timeoutMs) {}
  std::int64_t Units() const override { return units_; }
  bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) override;
  bool ReadBlock(std::int64_t block, std::span<std::uint8_t> out) override;

 private:
  StorageReadWorker& worker_;
  std::int64_t units_;
  int timeoutMs_;
};

// The medium a disk reader has open, read in large aligned windows (read-ahead): the headless
// scan reads every sector once and in order.  Threads of the medium's own read the windows after
// the one the scan is in into a ring while the scan works through its bytes, so the kernel's copy
// into a window and the scan's pass over the previous one overlap.  Two readers by default, each
// taking the next window not yet asked for: where one is slowed (a core shared with other work),
// the other reads on, and the scan is not held to one core's copying speed.  Both sides wait for
// the other awake for a fraction of a millisecond before they sleep: a window takes about that
// long, and a sleeping thread is woken late enough to leave the other waiting.
//
// The scan waits for a window no longer than `readTimeoutMs`: a window not read by then (a drive
// that does not answer) fails its sectors, and every later read fails at once.  A window that
// cannot be read fails its sectors; no window is asked for after it (one already on its way may
// still come).  Windows the scan does not ask for next (a step back, a jump past the ring)
// restart the read-ahead there.  The scan itself never reads: every wait it makes is bounded.
//
// Threads: one caller at a time.  The readers are joined by the destructor; with a read stuck in
// the kernel, the join lasts until the kernel gives the read up (see StorageReadWorker).
class ReadAheadMedium final : public DiskMedium {
 public:
  static constexpr std::size_t kDefaultWindowBytes = std::size_t{1} << 20;
  static constexpr int kRingWindows = 8;
  static constexpr int kDefaultReaders = 2;
  static constexpr int kDefaultReadTimeoutMs = 10'000;
  // `unitBytes` is 512 for a hard disk, 2048 for a CD-ROM; `units` the medium's size in them.
  // The medium reads through a descriptor of its own (a duplicate of the reader's), with `read`
  // (pread(2) unless tests put in another), on `readers` threads (1 to kRingWindows - 1).
  ReadAheadMedium(const DiskReader& reader, std::int64_t units, std::size_t unitBytes,
                  std::size_t windowBytes = kDefaultWindowBytes,
                  int readTimeoutMs = kDefaultReadTimeoutMs, StorageReadFunction read = {},
                  int readers = kDefaultReaders);
  ~ReadAheadMedium() override;
  ReadAheadMedium(const ReadAheadMedium&) = delete;
  ReadAheadMedium& operator=(const ReadAheadMedium&) = delete;

  std::int64_t Units() const override { return units_; }
  bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) override;
  bool ReadBlock(std::int64_t block, std::span<std::uint8_t> out) override;
  const std::uint8_t* ViewSectors(std::int64_t lba, int count, int& held) override;
  // Bytes of the windows the scan has taken so far.
  std::uint64_t BytesRead() const { return bytesRead_; }

 private:
  struct Slot {
    std::int64_t window = -1;  // the window it holds; -1 none
    bool ok = false;
    std::int64_t reading = -1;     // the window a reader is putting into it; -1 none
    std::uint64_t readingFor = 0;  // the generation that read was asked in
  };

  bool Read(std::int64_t offsetBytes, std::span<std::uint8_t> out);
  // Makes the current window hold `bytes` bytes from `offsetBytes`; its offset of them or -1.
  std::int64_t Hold(std::int64_t offsetBytes, std::size_t bytes);
  // Waits for window `window` to be read; false when it could not be, or not in time.
  bool Take(std::int64_t window);
  std::size_t WindowFill(std::int64_t window) const;
  std::uint8_t* SlotBytes(std::int64_t window) const;
  Slot& SlotOf(std::int64_t window) {
    return slots_[static_cast<std::size_t>(window % kRingWindows)];
  }
  void Run();
  // Waits awake, for at most `us` microseconds, until `counter` has moved on from `seen`.
  static void SpinWhile(const std::atomic<std::uint64_t>& counter, std::uint64_t seen, int us);
  static constexpr int kRoomSpinUs = 500;
  static constexpr int kWindowSpinUs = 1000;

  const std::int64_t units_;
  const std::int64_t sizeBytes_;
  const std::size_t windowBytes_;
  const std::int64_t windows_;
  const int readTimeoutMs_;
  const StorageReadFunction read_;
  const link::UniqueFd fd_;
  std::unique_ptr<std::uint8_t[]> ring_;  // kRingWindows windows, page-aligned in it
  std::uint8_t* ringStart_ = nullptr;
  // The scan's side: the window it holds.
  std::int64_t windowStart_ = -1;  // byte offset of the current window; -1 none
  const std::uint8_t* window_ = nullptr;
  std::size_t windowFill_ = 0;
  std::uint64_t bytesRead_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Slot, kRingWindows> slots_{};  // guarded by mutex_
  std::int64_t current_ = -1;     // guarded by mutex_: the window the scan holds or waits for
  std::int64_t next_ = -1;        // guarded by mutex_: the next window no reader has taken; -1 none
  std::uint64_t generation_ = 0;  // guarded by mutex_: counts restarts
  bool dead_ = false;             // guarded by mutex_: a window was not read in time
  bool quit_ = false;             // guarded by mutex_
  std::atomic<std::uint64_t> taken_{0};   // counts the windows the scan has taken
  std::atomic<std::uint64_t> filled_{0};  // counts the reads the readers have finished
  std::vector<std::thread> threads_;      // last member: start once everything above exists
};

// A medium in memory (tests, the fuzz target): sector/block n is the bytes from n × unit.
class MemoryMedium final : public DiskMedium {
 public:
  MemoryMedium(std::span<const std::uint8_t> bytes, std::size_t unitBytes)
      : bytes_(bytes), unitBytes_(unitBytes) {}
  std::int64_t Units() const override {
    return static_cast<std::int64_t>(bytes_.size() / unitBytes_);
  }
  bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) override;
  bool ReadBlock(std::int64_t block, std::span<std::uint8_t> out) override;
  // Tests: a read of this unit fails.
  void FailAt(std::int64_t unit) { failAt_ = unit; }

 private:
  bool Read(std::int64_t offsetBytes, std::span<std::uint8_t> out);

  std::span<const std::uint8_t> bytes_;
  std::size_t unitBytes_;
  std::int64_t failAt_ = -1;
};

}  // namespace tessaly::media
