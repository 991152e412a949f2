// Steady-state receiving allocates nothing per record: this program replaces the global
// operator new (and, outside sanitizer builds, malloc itself, which the pictures' pixel storage
// uses) and counts every allocation made while a few hundred records run through the whole
// receive path: sync search, header, payload, unscrambling, decoding, crop, and the renderer
// that keeps each pane's picture, its time text and its repaint request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "allocation_hooks.h"
#include "frame_records.h"
#include "layout_fakes.h"
#include "link/av_stream_client.h"
#include "render_fixtures.h"
#include "tests/support/av_peers.h"
#include "video/frame_decoder.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::video {
namespace {

class StreamSource : public link::ByteSource {
 public:
  explicit StreamSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  long ReadSome(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, bytes_.size() - at_);
    if (n == 0) return 0;
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

using test_support::LoggedOnHost;

// The window's side as the shell wires it: the event stamp goes to the renderer.
class RendererObserver : public link::AvStreamObserver {
 public:
  explicit RendererObserver(ChannelRenderer& renderer) : renderer_(renderer) {}
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return 20; }
  void FrameNote(const char* line) override { notes += line[0] != '\0' ? 1 : 0; }
  void PaneTimeText(int channel, const char* timeText) override {
    renderer_.SetChannelTimeText(channel, timeText);
  }
  int notes = 0;

 private:
  ChannelRenderer& renderer_;
};

TEST(FrameAllocationTest, SteadyStateReceivingThroughTheRendererAllocatesNothingPerRecord) {
  constexpr int kWarmUp = 16;
  constexpr int kRecords = 400;
  const std::vector<std::uint8_t> stream = testing::AlternatingStream(kWarmUp + kRecords);

  testing::RecordingRepaints repaints;
  ChannelRenderer renderer(testing::SolidPicture(320, 240, Qt::black), 4, &repaints);
  testing::RecordingCommands commands;
  SplitLayout layout(renderer, commands, 4);
  layout.SetLayout(kLayout4, -1, Notify::kYes, {});
  renderer.SetWatermarkOn(true);
  renderer.SetAdjust(1, PaneAdjust{10, 140, 0, 128});

  StreamSource source(stream);
  // The automatic standard decides during the warm-up and then costs nothing per record.
  FrameDecoder decoder(VideoStandard::kAuto, &renderer);
  LoggedOnHost host;
  RendererObserver observer(renderer);
  link::AvReceiver receiver(source, decoder, host);
  receiver.SetObserver(&observer);

  ASSERT_TRUE(test_alloc::FindJpegLibrary());
  test_alloc::gCountAllThreads = true;
  // The warm-up gives every pane its picture at both widths.
  while (renderer.DisplayedFrames() < kWarmUp) ASSERT_EQ(receiver.ReceiveOnce(), 1);
  const long before = test_alloc::gAllocations.load();
  while (receiver.ReceiveOnce() != 0) {
  }
  const long during = test_alloc::gAllocations.load() - before;
  EXPECT_EQ(renderer.DisplayedFrames(), kWarmUp + kRecords);
  EXPECT_EQ(observer.notes, kWarmUp + kRecords);
  EXPECT_GE(repaints.Total(), kRecords);
  EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace tessaly::video
