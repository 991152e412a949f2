// Steady-state receiving allocates nothing per record: this program replaces the global
// operator new and counts every allocation made while a few hundred records run through the
// whole receive path (sync search, header, payload, unscrambling, decoding, crop, hand-off).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame_records.h"
#include "link/av_stream_client.h"
#include "video/frame_decoder.h"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace tessaly::video {
namespace {

class StreamSource : public link::ByteSource {
 public:
  explicit StreamSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  long ReadExact(std::uint8_t* buffer, std::size_t length) override {
    if (bytes_.size() - at_ < length) return 0;
    std::memcpy(buffer, bytes_.data() + at_, length);
    at_ += length;
    return static_cast<long>(length);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

class Host : public link::AvHost {
 public:
  bool SessionClosed() const override { return false; }
  bool LoggedOn() const override { return true; }
  void Disconnect() override {}
};

class Observer : public link::AvStreamObserver {
 public:
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return 20; }
  void FrameNote(const char* line) override { notes += line[0] != '\0' ? 1 : 0; }
  void PaneTimeText(int, const char*) override {}
  int notes = 0;
};

class Target : public FrameTarget {
 public:
  int TargetPane(int channel, int) override { return channel; }
  bool WatermarkOn() const override { return true; }
  PaneAdjust Adjust(int) const override { return PaneAdjust{0, 140, 0, 128}; }
  void Present(int, const FrameInfo&, const std::uint8_t* pixels, int, int, int) override {
    checksum += pixels[0];
    ++shown;
  }
  int shown = 0;
  unsigned checksum = 0;
};

TEST(FrameAllocationTest, SteadyStateReceivingAllocatesNothingPerRecord) {
  constexpr int kWarmUp = 8;
  constexpr int kRecords = 400;
  const std::vector<std::uint8_t> jpegs[2] = {testing::EncodeJpeg(720, 240, 1),
                                              testing::EncodeJpeg(320, 240, 2)};
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < kWarmUp + kRecords; ++i) {
    testing::HeaderFields f;
    f.channel = i % 4;
    f.resolutionCode = i % 2 == 0 ? 0 : 3;
    f.oddField = (i / 4) % 2 != 0;
    f.second = i % 60;
    f.minute = i / 60;
    f.eventA = i % 7 == 0;
    const std::vector<std::uint8_t> block = testing::MakeBlock(f, jpegs[i % 2]);
    stream.insert(stream.end(), 16, 0xFF);
    stream.insert(stream.end(), block.begin(), block.end());
    stream.insert(stream.end(), {0x00, 0x13});  // noise between records
  }

  StreamSource source(stream);
  Target target;
  FrameDecoder decoder(VideoStandard::kNtsc, &target);
  Host host;
  Observer observer;
  link::AvReceiver receiver(source, decoder, host);
  receiver.SetObserver(&observer);

  while (target.shown < kWarmUp) ASSERT_EQ(receiver.ReceiveOnce(), 1);
  const long before = gAllocations.load();
  while (receiver.ReceiveOnce() != 0) {
  }
  const long during = gAllocations.load() - before;
  EXPECT_EQ(target.shown, kWarmUp + kRecords);
  EXPECT_EQ(observer.notes, kWarmUp + kRecords);
  EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace tessaly::video
