#include "media/storage_read_worker.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace tessaly::media {

// Shared by the caller and the worker thread; the thread holds it for as long as it runs.
struct StorageReadWorker::State {
  ReadFunction read;
  std::mutex mutex;
  std::condition_variable changed;
  int fd = -1;                     // guarded by mutex; closed by whoever holds the last use
  bool quit = false;               // guarded by mutex
  bool requested = false;          // guarded by mutex: a read waits for the worker
  bool reading = false;            // guarded by mutex: the worker is inside the read
  std::uint64_t request = 0;       // guarded by mutex: number of the latest request
  std::uint64_t answered = 0;      // guarded by mutex: number of the latest result
  std::int64_t offsetBytes = 0;    // guarded by mutex
  std::size_t bytes = 0;           // guarded by mutex
  bool ok = false;                 // guarded by mutex: result of request `answered`
  std::vector<std::uint8_t> data;  // guarded by mutex: the worker's own buffer

  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

StorageReadWorker::StorageReadWorker(ReadFunction read) : state_(std::make_shared<State>()) {
  state_->read = read ? std::move(read) : PosixPositionalRead();
  thread_ = std::thread(&StorageReadWorker::Run, state_);
}

StorageReadWorker::~StorageReadWorker() {
  bool stuck = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    stuck = state_->reading;
  }
  state_->changed.notify_all();
  // A read stuck in the kernel cannot be called back; its thread ends with it and releases the
  // descriptor then.
  if (stuck) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

int StorageReadWorker::Attach(const DiskReader& reader) {
  const int fd = reader.DuplicateDescriptor();
  std::lock_guard lock(state_->mutex);
  if (state_->reading) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  if (state_->fd >= 0) ::close(state_->fd);
  state_->fd = fd;
  return fd >= 0 ? 1 : 0;
}

void StorageReadWorker::Detach() {
  std::lock_guard lock(state_->mutex);
  // A stuck read keeps its descriptor until the next Attach or Detach, or the worker's end.
  if (!state_->reading && state_->fd >= 0) ::close(state_->fd);
  if (!state_->reading) state_->fd = -1;
}

bool StorageReadWorker::Busy() const {
  std::lock_guard lock(state_->mutex);
  return state_->reading || state_->requested;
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
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.reading || s.requested) return -1;
  if (s.fd < 0 || buffer.size() < bytes) return 0;
  s.offsetBytes = offsetBytes;
  s.bytes = bytes;
  s.requested = true;
  const std::uint64_t mine = ++s.request;
  s.changed.notify_all();
  const bool answered = s.changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                           [&] { return s.answered == mine; });
  if (!answered) return -1;
  if (!s.ok) return 0;
  std::memcpy(buffer.data(), s.data.data(), bytes);
  return 1;
}

void StorageReadWorker::Run(std::shared_ptr<State> state) {
  State& s = *state;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return s.quit || s.requested; });
    if (s.quit) return;
    s.requested = false;
    s.reading = true;
    const std::uint64_t request = s.request;
    const int fd = s.fd;
    const std::int64_t offset = s.offsetBytes;
    const std::size_t bytes = s.bytes;
    std::vector<std::uint8_t> data(std::move(s.data));
    data.resize(bytes);
    lock.unlock();

    const bool ok = ReadExactly(s.read, fd, data, offset);

    lock.lock();
    s.reading = false;
    s.data = std::move(data);
    s.ok = ok;
    s.answered = request;
    s.changed.notify_all();
  }
}

}  // namespace tessaly::media
