// DiskMedium: the reads the disk layouts make of a DVR disk, one 512-byte sector or one 2048-byte
// CD-ROM block at an explicit position.  The layouts know nothing of devices: the paced scan
// reads through the device's read worker (a read stuck in the kernel is answered by a time-out),
// the headless scan through a read-ahead window, the tests from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
// scan reads every sector once and in order, so one read of 256 KiB serves 512 sectors.  The
// window is no larger than a core's second-level cache, so the scan's pass over the bytes the
// read has just put there finds them still in it.  (A window of a megabyte is no faster on a
// warm image; reading the next window on a second thread made the assembling scan slower: the
// hand-over per window and the bytes moving between cores cost more than the overlap gains.)
class ReadAheadMedium final : public DiskMedium {
 public:
  static constexpr std::size_t kDefaultWindowBytes = std::size_t{1} << 18;
  // `unitBytes` is 512 for a hard disk, 2048 for a CD-ROM; `units` the medium's size in them.
  ReadAheadMedium(DiskReader& reader, std::int64_t units, std::size_t unitBytes,
                  std::size_t windowBytes = kDefaultWindowBytes);
  std::int64_t Units() const override { return units_; }
  bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) override;
  bool ReadBlock(std::int64_t block, std::span<std::uint8_t> out) override;
  const std::uint8_t* ViewSectors(std::int64_t lba, int count, int& held) override;
  // Bytes read from the device so far.
  std::uint64_t BytesRead() const { return bytesRead_; }

 private:
  bool Read(std::int64_t offsetBytes, std::span<std::uint8_t> out);
  // Makes the window hold `bytes` bytes from `offsetBytes`; the window's offset of them or -1.
  std::int64_t Hold(std::int64_t offsetBytes, std::size_t bytes);

  DiskReader& reader_;
  std::int64_t units_;
  std::int64_t sizeBytes_;
  std::vector<std::uint8_t> window_;
  std::int64_t windowStart_ = -1;  // byte offset of window_[0]; -1 none
  std::size_t windowFill_ = 0;
  std::uint64_t bytesRead_ = 0;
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
