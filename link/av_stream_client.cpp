#include "link/av_stream_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/host_resolver.h"
#include "link/unique_fd.h"

namespace tessaly::link {

namespace {

constexpr std::uint8_t kSyncByte = 0xFF;
// Pacing: 200 ms at liveSpeed 0, 10 ms less per step, none at 20.
constexpr int kPaceBaseMs = 200;
constexpr int kPaceStepMs = 10;

}  // namespace

AvReceiver::AvReceiver(ByteSource& source, RecordSink& sink, AvHost& host)
    : source_(source),
      sink_(sink),
      host_(host),
      block_(new std::uint8_t[kRecordBlockBytes]()),
      readBuffer_(new std::uint8_t[kReadBufferBytes]()) {}

int AvReceiver::EndAfterFailedRead(long result) {
  // A read that failed because Stop shut the socket down is not a lost connection.
  if (!StopRequested()) host_.StreamEnded(result == 0 || !source_.LastReadTimedOut());
  return 0;
}

void AvReceiver::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    stopRequested_.store(true, std::memory_order_release);
  }
  waitWake_.notify_all();
}

void AvReceiver::Wait(std::chrono::milliseconds delay) {
  if (pause_) {
    pause_(delay);
    return;
  }
  std::unique_lock<std::mutex> lock(waitMutex_);
  waitWake_.wait_for(lock, delay, [this] { return StopRequested(); });
}

long AvReceiver::FillIfEmpty() {
  if (readAt_ < readEnd_) return static_cast<long>(readEnd_ - readAt_);
  const long got = source_.ReadSome(readBuffer_.get(), kReadBufferBytes);
  readAt_ = 0;
  readEnd_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got;
}

bool AvReceiver::ScanForSyncRun() {
  // The header starts right after the sixteenth 0xFF; a seventeenth is taken as its first byte
  // and fails the magic check.  A byte other than 0xFF restarts the count.
  const std::uint8_t* bytes = readBuffer_.get();
  while (readAt_ < readEnd_) {
    if (bytes[readAt_++] != kSyncByte) {
      syncCount_ = 0;
    } else if (++syncCount_ == kSyncRunLength) {
      syncCount_ = 0;
      return true;
    }
  }
  return false;
}

long AvReceiver::Take(std::uint8_t* out, std::size_t length) {
  const std::size_t buffered = std::min(length, readEnd_ - readAt_);
  std::memcpy(out, readBuffer_.get() + readAt_, buffered);
  readAt_ += buffered;
  // The rest is read to the record's end and no further, so the next record's bytes go through
  // the read buffer.
  std::size_t got = buffered;
  while (got < length) {
    const long n = source_.ReadSome(out + got, length - got);
    if (n <= 0) return n;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(length);
}

int AvReceiver::ReceiveOnce() {
  if (StopRequested() || host_.SessionClosed()) return 0;

  // One step scans what one read brought; the stop request is seen between steps.
  const long buffered = FillIfEmpty();
  if (buffered <= 0) return EndAfterFailedRead(buffered);
  if (!ScanForSyncRun()) return 1;

  std::uint8_t* header = block_.get();
  const long headerRead = Take(header, kRecordHeaderBytes);
  if (headerRead != static_cast<long>(kRecordHeaderBytes)) return EndAfterFailedRead(headerRead);
  if (!sink_.ParseHeader(header)) return 1;

  const RecordNote note = sink_.Note();
  // The sink never announces more than 65,536 bytes; anything that would not fit the block is
  // skipped like a bad header.
  if (note.payloadLength < 0 ||
      static_cast<std::size_t>(note.payloadLength) > kRecordBlockBytes - kRecordHeaderBytes) {
    return 1;
  }
  const auto payloadLength = static_cast<std::size_t>(note.payloadLength);
  // An empty payload has nothing to read; an exact read of 0 bytes would look like a closed peer.
  if (payloadLength > 0) {
    const long payloadRead = Take(header + kRecordHeaderBytes, payloadLength);
    if (payloadRead != static_cast<long>(payloadLength)) return EndAfterFailedRead(payloadRead);
  }
  if (videoSeen_ != nullptr) videoSeen_->store(true, std::memory_order_relaxed);
  if (!firstRecordSeen_) {
    firstRecordSeen_ = true;
    host_.FirstRecord();
  }

  const int liveSpeed = observer_ != nullptr ? observer_->LiveSpeed() : kMaxLiveSpeed;
  if (liveSpeed >= 0 && liveSpeed < kMaxLiveSpeed) {
    Wait(std::chrono::milliseconds(kPaceBaseMs - kPaceStepMs * liveSpeed));
  }

  const std::size_t blockLength = kRecordHeaderBytes + payloadLength;
  // A channel the DVR does not have has no pane: such a record is not shown (it is recorded,
  // as everything the DVR sends).
  const bool onUnit = note.channel >= 0 && note.channel < host_.ChannelCount();
  if (onUnit && (observer_ == nullptr || !observer_->Minimized())) {
    if (!host_.SessionClosed()) sink_.DisplayFrame(header, blockLength);
    if (observer_ != nullptr && host_.LoggedOn()) {
      if (note.eventA || note.eventB) observer_->PaneTimeText(note.channel, note.timeText);
      std::snprintf(noteLine_, sizeof noteLine_, "%s, %02d, %d", note.timeText, note.channel,
                    note.payloadLength);
      observer_->FrameNote(noteLine_);
    }
  }
  if (tap_ != nullptr && tap_->IsRecording()) tap_->Append(header, blockLength);
  return 1;
}

AvStreamClient::AvStreamClient(RecordSink& sink, AvHost& host)
    : receiver_(static_cast<ByteSource&>(*this), sink, host) {}

AvStreamClient::~AvStreamClient() = default;

int AvStreamClient::Create(std::uint16_t port, SocketType /*type*/, const char* host) {
  if (Holds()) return 0;
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return Fail(errno);
  Attach(std::move(socket));
  if (host == nullptr || host[0] == '\0') return Fail(EINVAL);
  // The look-up is bounded: a dead name server does not hold the session's lifecycle up.
  if (!ResolveSocketAddress(host, port, address_)) return Fail(EHOSTUNREACH);
  addressFilled_ = true;
  return 1;
}

bool AvStreamClient::ConnectStored(const std::function<bool()>& cancelled) {
  const int fd = Handle();
  if (fd < 0 || !addressFilled_) return false;
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    lastError_ = errno;
    return false;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0) {
    return true;
  }
  if (errno != EINPROGRESS) {
    lastError_ = errno;
    return false;
  }
  // Polled in slices so that a cancellation (the session is ending) ends the wait early.
  constexpr std::chrono::milliseconds kSlice{50};
  const auto deadline = std::chrono::steady_clock::now() + connectLimit_;
  for (;;) {
    if (cancelled && cancelled()) {
      lastError_ = ECANCELED;
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      lastError_ = ETIMEDOUT;
      return false;
    }
    pollfd watch{fd, POLLOUT, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::min(left, kSlice).count()));
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) {
      lastError_ = errno;
      return false;
    }
  }
  int error = 0;
  socklen_t errorLength = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0) error = errno;
  if (error != 0) {
    lastError_ = error;
    return false;
  }
  return true;
}

long AvStreamClient::ReadSome(std::uint8_t* buffer, std::size_t capacity) {
  return RecvSome(buffer, capacity);
}

bool AvStreamClient::LastReadTimedOut() const {
  return LastError() == ETIMEDOUT;
}

void AvStreamClient::RequestStop() {
  receiver_.RequestStop();
  Shutdown();
}

}  // namespace tessaly::link
