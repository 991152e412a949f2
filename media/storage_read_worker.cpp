#include "media/storage_read_worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace tessaly::media {

StorageReadWorker::StorageReadWorker(ReadFunction read)
    : read_(read ? std::move(read) : PosixPositionalRead()),
      thread_(&StorageReadWorker::Run, this) {}

StorageReadWorker::~StorageReadWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int StorageReadWorker::Attach(const DiskReader& reader) {
  link::UniqueFd fd = reader.DuplicateDescriptor();
  std::lock_guard lock(mutex_);
  if (reading_ || requested_) return 0;
  fd_ = std::move(fd);
  dead_ = false;
  return fd_.Valid() ? 1 : 0;
}

void StorageReadWorker::Detach() {
  std::lock_guard lock(mutex_);
  if (reading_ || requested_) {
    // The worker lets go of the descriptor when the read comes back.
    dead_ = true;
    return;
  }
  fd_.Reset();
}

bool StorageReadWorker::Busy() const {
  std::lock_guard lock(mutex_);
  return reading_ || requested_;
}

bool StorageReadWorker::Dead() const {
  std::lock_guard lock(mutex_);
  return dead_;
}

int StorageReadWorker::ReadSectors(std::int64_t position, int count, std::span<std::uint8_t> buffer,
                                   int timeoutMs) {
  if (position < 0 || count <= 0) return 0;
  if (position > std::numeric_limits<std::int64_t>::max() / kDiskSectorBytes) return 0;
  return Read(position * kDiskSectorBytes, static_cast<std::size_t>(count) * kDiskSectorBytes,
              buffer, timeoutMs);
}

int StorageReadWorker::ReadCdBlockAt(std::int64_t lba, std::span<std::uint8_t> buffer,
                                     int timeoutMs) {
  if (lba < 0 || lba > std::numeric_limits<std::int64_t>::max() / kCdBlockBytes) return 0;
  return Read(lba * kCdBlockBytes, kCdBlockBytes, buffer, timeoutMs);
}

int StorageReadWorker::Read(std::int64_t offsetBytes, std::size_t bytes,
                            std::span<std::uint8_t> buffer, int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (dead_ || reading_ || requested_) return -1;
  if (!fd_ || buffer.size() < bytes) return 0;
  offsetBytes_ = offsetBytes;
  bytes_ = bytes;
  requested_ = true;
  const std::uint64_t mine = ++request_;
  changed_.notify_all();
  const bool answered = changed_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                          [&] { return answered_ == mine; });
  if (!answered) {
    // A request the worker has not picked up yet is withdrawn; the drive is not asked again.
    requested_ = false;
    dead_ = true;
    return -1;
  }
  if (!ok_) return 0;
  std::memcpy(buffer.data(), data_.data(), bytes);
  return 1;
}

void StorageReadWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || requested_; });
    if (quit_) return;
    requested_ = false;
    reading_ = true;
    const std::uint64_t request = request_;
    const int fd = fd_.Get();  // fd_ stays while reading_ is set
    const std::int64_t offset = offsetBytes_;
    std::vector<std::uint8_t> data(std::move(data_));
    data.resize(bytes_);
    lock.unlock();

    const bool ok = ReadExactly(read_, fd, data, offset);

    lock.lock();
    reading_ = false;
    data_ = std::move(data);
    ok_ = ok;
    answered_ = request;
    // Nobody reads a dead device again: its descriptor goes now, not at the next Attach.
    if (dead_) fd_.Reset();
    changed_.notify_all();
  }
}

}  // namespace tessaly::media
