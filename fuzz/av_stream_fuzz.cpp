// The AV receive loop on an arbitrary byte stream, through the real frame decoder: sync search,
// header checks, payload reads, decoding, frame notes and the recording hand-off.  The stream
// arrives in pieces of changing sizes, so that runs, headers and payloads are cut everywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/av_stream_client.h"
#include "video/frame_decoder.h"

namespace {

class Source : public tessaly::link::ByteSource {
 public:
  Source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  long ReadSome(std::uint8_t* buffer, std::size_t capacity) override {
    static constexpr std::size_t kPieces[] = {1, 5, 16, 17, 300, 4096, 65536};
    const std::size_t piece = kPieces[reads_++ % (sizeof kPieces / sizeof kPieces[0])];
    const std::size_t n = std::min({capacity, piece, size_ - at_});
    if (n == 0) return 0;
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::size_t reads_ = 0;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class Host : public tessaly::link::AvHost {
 public:
  bool SessionClosed() const override { return false; }
  bool LoggedOn() const override { return true; }
  int ChannelCount() const override { return 16; }
  void FirstRecord() override {}
  void StreamEnded(bool) override { ++disconnects; }
  int disconnects = 0;
};

class Observer : public tessaly::link::AvStreamObserver {
 public:
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return 20; }
  void FrameNote(const char* line) override { length += std::strlen(line); }
  void PaneTimeText(int channel, const char* timeText) override {
    length += static_cast<std::size_t>(channel) + std::strlen(timeText);
  }
  std::size_t length = 0;
};

class Tap : public tessaly::link::RecordTap {
 public:
  bool IsRecording() const override { return true; }
  void Append(const std::uint8_t* block, std::size_t blockLength) override {
    bytes += blockLength + block[blockLength - 1];
  }
  std::size_t bytes = 0;
};

class Target : public tessaly::video::FrameTarget {
 public:
  int TargetPane(int channel, int) override { return channel; }
  bool WatermarkOn() const override { return true; }
  tessaly::video::PaneAdjust Adjust(int) const override { return {}; }
  void Present(int, const tessaly::video::FrameInfo&, const std::uint8_t* pixels, int width,
               int height, int strideBytes) override {
    // The last pixel of the top row.
    sum += pixels[static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(strideBytes) +
                  static_cast<std::size_t>(width) * 3 - 1];
  }
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Target target;
  static tessaly::video::FrameDecoder decoder(tessaly::video::VideoStandard::kNtsc, &target);
  Source source(data, size);
  Host host;
  Observer observer;
  Tap tap;
  tessaly::link::AvReceiver receiver(source, decoder, host);
  receiver.SetObserver(&observer);
  receiver.SetRecordTap(&tap);
  while (receiver.ReceiveOnce() != 0) {
  }
  // The stream's end is a closed connection: exactly one Disconnect.
  if (host.disconnects != 1) __builtin_trap();
  return 0;
}
