// StorageReadWorker: reads of the open DVR disk on a thread of its own, for callers that must
// not wait on a drive without limit (the GUI thread stepping through a disk).  A read that does
// not finish within its time-out is reported as -1; the caller's buffer is never written after
// the call returned.
//
// A drive that does not answer is failing: after a time-out the worker marks the device dead,
// and every later read returns -1 at once, without touching the drive again, until a device is
// attached anew (which waits until the stuck read has come back).  The worker reads through a
// descriptor of its own (a duplicate of the DiskReader's), released when the stuck read ends.
//
// The thread is owned and always joined by the destructor.  With no read in progress that is
// immediate.  A read stuck in the kernel cannot be interrupted (the task sleeps uninterruptibly
// in the block layer), so the join then lasts until the kernel gives the read up: the storage
// driver's command time-out and retries (for SCSI and USB disks 30 seconds per attempt by
// default, see the device's `timeout` attribute in sysfs), or at once when the drive is unplugged.
// Owners therefore keep one worker for as long as a disk is in use, not one per step.
//
// Threads: one caller at a time (the GUI thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "link/unique_fd.h"
#include "media/storage_device.h"

namespace tessaly::media {

class StorageReadWorker {
 public:
  // pread(2) by default; tests put in a read that stalls until released.
  using ReadFunction = StorageReadFunction;

  explicit StorageReadWorker(ReadFunction read = {});
  ~StorageReadWorker();
  StorageReadWorker(const StorageReadWorker&) = delete;
  StorageReadWorker& operator=(const StorageReadWorker&) = delete;

  // Reads the device `reader` has open from now on (nothing when it has none) and clears a dead
  // mark.  1 or 0; 0 also while a stuck read has not come back.
  int Attach(const DiskReader& reader);
  // Stops reading the device; a stuck read keeps its descriptor until it comes back.
  void Detach();

  // count × 512 bytes from sector `position`.  1 read, 0 failed (nothing attached, a buffer too
  // small, a read error, the end of the medium), -1 no answer within `timeoutMs` (the device is
  // dead from then on) or the device is already dead.
  int ReadSectors(std::int64_t position, int count, std::span<std::uint8_t> buffer, int timeoutMs);
  // One 2048-byte CD-ROM block at `lba`; results as ReadSectors.
  int ReadCdBlockAt(std::int64_t lba, std::span<std::uint8_t> buffer, int timeoutMs);

  // A read that timed out has not come back yet.
  bool Busy() const;
  // A read timed out since the last Attach.
  bool Dead() const;

 private:
  int Read(std::int64_t offsetBytes, std::size_t bytes, std::span<std::uint8_t> buffer,
           int timeoutMs);
  void Run();

  const ReadFunction read_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  link::UniqueFd fd_;               // guarded by mutex_; not replaced while `reading_`
  bool quit_ = false;               // guarded by mutex_
  bool dead_ = false;               // guarded by mutex_: a read timed out
  bool requested_ = false;          // guarded by mutex_: a read waits for the worker
  bool reading_ = false;            // guarded by mutex_: the worker is inside the read
  std::uint64_t request_ = 0;       // guarded by mutex_: number of the latest request
  std::uint64_t answered_ = 0;      // guarded by mutex_: number of the latest result
  std::int64_t offsetBytes_ = 0;    // guarded by mutex_
  std::size_t bytes_ = 0;           // guarded by mutex_
  bool ok_ = false;                 // guarded by mutex_: result of request `answered_`
  std::vector<std::uint8_t> data_;  // guarded by mutex_: the worker's own buffer
  std::thread thread_;              // last member: starts once everything above exists
};

}  // namespace tessaly::media
