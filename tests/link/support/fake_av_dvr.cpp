#include "fake_av_dvr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tessaly::link::testing {

std::vector<std::uint8_t> FakeRecord(int channel, std::size_t payloadLength, std::uint8_t flags,
                                     std::uint8_t fill) {
  std::vector<std::uint8_t> r(16, 0xFF);
  std::uint8_t header[16] = {0xAA, 0xAA};
  header[2] = static_cast<std::uint8_t>(payloadLength >> 8);
  header[3] = static_cast<std::uint8_t>(payloadLength & 0xFF);
  header[9] = flags;
  header[10] = static_cast<std::uint8_t>((channel & 0x0F) << 3);
  r.insert(r.end(), header, header + 16);
  r.insert(r.end(), payloadLength, fill);
  return r;
}

bool FakeSink::ParseHeader(const std::uint8_t* header) {
  ++parsed;
  if (header[0] != 0xAA || header[1] != 0xAA) return false;
  const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
  if (length > kFakeMaxPayload) return false;
  note_.channel = (header[10] >> 3) & 0x0F;
  note_.payloadLength = static_cast<int>(length);
  note_.eventA = (header[9] & 0x08) != 0;
  note_.eventB = (header[9] & 0x04) != 0;
  std::snprintf(timeText_, sizeof timeText_, "2026/12/24 10:00:%02d", note_.channel);
  note_.timeText = timeText_;
  return true;
}

void FakeSink::DisplayFrame(const std::uint8_t* record, std::size_t length) {
  std::lock_guard<std::mutex> lock(mutex);
  shown.emplace_back((record[10] >> 3) & 0x0F, length);
  ++displayed;
  if (onDisplay) onDisplay();
}

long MemorySource::ReadSome(std::uint8_t* buffer, std::size_t capacity) {
  ++reads_;
  const std::size_t n = std::min({capacity, chunkBytes_, bytes_.size() - at_});
  if (n == 0) return 0;
  std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<long>(n);
}

void FakeHost::StreamEnded(bool closedByPeer) {
  peerClosed.store(closedByPeer);
  ++disconnects;
}

FakeAvDvr::FakeAvDvr(std::vector<std::uint8_t> bytes, After after)
    : bytes_(std::move(bytes)), after_(after) {
  thread_ = std::thread(&FakeAvDvr::Serve, this);
}

FakeAvDvr::~FakeAvDvr() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool FakeAvDvr::WaitAccepted(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return accepted_; });
}

void FakeAvDvr::Serve() {
  link::UniqueFd accepted;
  while (!accepted) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (done_) return;
    }
    accepted = listener_.Accept(50);
  }
  const int connection = accepted.Get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    accepted_ = true;
  }
  changed_.notify_all();
  std::size_t sent = 0;
  while (sent < bytes_.size()) {
    const long n = ::send(connection, bytes_.data() + sent, bytes_.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (after_ == After::kHold) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
  }
}

}  // namespace tessaly::link::testing
