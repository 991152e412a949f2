// Test doubles for the AV receiver: a loopback AV port that streams given bytes, a record sink
// with a simple header rule, a memory byte source, and recording host, observer and tap.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

#include "link/av_control.h"
#include "link/av_stream_client.h"
#include "link/record_sink.h"
#include "link/record_tap.h"

namespace tessaly::link::testing {

// A record as the fake sink understands it: 16 x 0xFF, header AA AA, big-endian payload length
// in bytes 2-3, event flags in byte 9 (A 0x08, B 0x04), channel in byte 10 bits 6..3.
std::vector<std::uint8_t> FakeRecord(int channel, std::size_t payloadLength, std::uint8_t flags = 0,
                                     std::uint8_t fill = 0x11);
inline constexpr std::size_t kFakeMaxPayload = 0xF000;

class FakeSink : public RecordSink {
 public:
  bool ParseHeader(const std::uint8_t* header) override;
  RecordNote Note() const override { return note_; }
  void DisplayFrame(const std::uint8_t* record, std::size_t length) override;

  // Runs inside every DisplayFrame, after the record is counted (a decode that takes long).
  std::function<void()> onDisplay;
  std::atomic<int> parsed{0};
  std::atomic<int> displayed{0};
  // Channel and length of every displayed record, in order.
  std::vector<std::pair<int, std::size_t>> shown;
  mutable std::mutex mutex;

 private:
  RecordNote note_;
  char timeText_[32] = {};
};

// Hands the bytes out at most `chunkBytes` at a time, as a network delivers them in pieces;
// 0 (closed) once they run out.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes, std::size_t chunkBytes = 1460)
      : bytes_(std::move(bytes)), chunkBytes_(chunkBytes) {}
  long ReadSome(std::uint8_t* buffer, std::size_t capacity) override;
  int Reads() const { return reads_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t chunkBytes_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

class FakeHost : public AvHost {
 public:
  bool SessionClosed() const override { return closed.load(); }
  bool LoggedOn() const override { return loggedOn.load(); }
  int ChannelCount() const override { return channelCount.load(); }
  void FirstRecord() override { ++firstRecords; }
  void StreamEnded(bool peerClosed) override;
  std::atomic<bool> closed{false};
  std::atomic<bool> loggedOn{true};
  std::atomic<int> channelCount{16};
  std::atomic<int> firstRecords{0};
  // StreamEnded calls, and how the last one said the stream ended.
  std::atomic<int> disconnects{0};
  std::atomic<bool> peerClosed{false};
};

class FakeObserver : public AvStreamObserver {
 public:
  bool Minimized() const override { return minimized; }
  int LiveSpeed() const override { return liveSpeed; }
  void FrameNote(const char* line) override { notes.emplace_back(line); }
  void PaneTimeText(int channel, const char* timeText) override {
    paneTimes.emplace_back(channel, timeText);
  }
  bool minimized = false;
  int liveSpeed = 20;
  std::vector<std::string> notes;
  std::vector<std::pair<int, std::string>> paneTimes;
};

class FakeTap : public RecordTap {
 public:
  bool IsRecording() const override { return recording; }
  void Append(const std::uint8_t* block, std::size_t blockLength) override {
    written.insert(written.end(), block, block + blockLength);
    ++appended;
  }
  bool recording = true;
  std::atomic<int> appended{0};
  std::vector<std::uint8_t> written;
};

// Listens on 127.0.0.1 (a port the system picks), accepts one connection, writes `bytes` and
// then either closes or holds the connection open until the fake is destroyed.
class FakeAvDvr {
 public:
  enum class After { kClose, kHold };
  FakeAvDvr(std::vector<std::uint8_t> bytes, After after);
  ~FakeAvDvr();
  std::uint16_t Port() const { return listener_.Port(); }
  // Waits (bounded) until the client has connected.
  bool WaitAccepted(std::chrono::milliseconds limit);

 private:
  void Serve();
  std::vector<std::uint8_t> bytes_;
  After after_;
  test_support::LoopbackListener listener_{1};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool accepted_ = false;
  bool done_ = false;
  std::thread thread_;
};

// A port on 127.0.0.1 where nobody listens.
inline std::uint16_t RefusingPort() {
  return test_support::RefusingLoopbackPort();
}

}  // namespace tessaly::link::testing
