// StorageReadWorker: reads of the open DVR disk on a thread of its own, for callers that must
// not wait on a drive without limit (the GUI thread stepping through a disk).  A read that does
// not finish within its time-out is reported as -1 and left to finish on the worker; the caller's
// buffer is never written after the call returned.
//
// A drive can stall inside the kernel for a long time.  The worker therefore reads through a
// descriptor of its own (a duplicate of the DiskReader's), and on destruction leaves a read that
// is still stuck to end on its own thread, which then closes that descriptor.
//
// Threads: one caller at a time (the GUI thread).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "media/storage_device.h"

namespace tessaly::media {

class StorageReadWorker {
 public:
  // pread(2) by default; tests put in a read that stalls until released.
  using ReadFunction =
      std::function<ssize_t(int fd, void* buffer, std::size_t bytes, off_t offset)>;

  explicit StorageReadWorker(ReadFunction read = {});
  ~StorageReadWorker();
  StorageReadWorker(const StorageReadWorker&) = delete;
  StorageReadWorker& operator=(const StorageReadWorker&) = delete;

  // Reads the device `reader` has open from now on (nothing when it has none).  1 or 0.
  int Attach(const DiskReader& reader);
  void Detach();

  // count × 512 bytes from sector `position`.  1 read, 0 failed (nothing attached, a buffer too
  // small, a read error, the end of the medium), -1 no answer within `timeoutMs`, or an earlier
  // read still stuck.
  int ReadSectors(std::int64_t position, int count, std::span<std::uint8_t> buffer, int timeoutMs);
  // One 2048-byte CD-ROM block at `lba`; results as ReadSectors.
  int ReadCdBlockAt(std::int64_t lba, std::span<std::uint8_t> buffer, int timeoutMs);

  // A read that timed out has not ended yet.
  bool Busy() const;

 private:
  struct State;
  int Read(std::int64_t offsetBytes, std::size_t bytes, std::span<std::uint8_t> buffer,
           int timeoutMs);
  static void Run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tessaly::media
