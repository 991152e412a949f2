// Counts every operator new of the program while the renderer works through a stream: once the
// pane pictures exist, a frame must not allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "layout_fakes.h"
#include "render_fixtures.h"
#include "video/render/channel_renderer.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace tessaly::video {
namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 220;

FrameInfo Record(int channel, int pictureMode, bool oddField, bool alternating) {
  FrameInfo frame;
  frame.channel = channel;
  frame.pictureMode = pictureMode;
  frame.fieldShift = oddField ? 2 : 0;
  frame.parityChanged = alternating;
  frame.alternationCounter = alternating ? 5 : 0;
  frame.alternatingStream = alternating;
  frame.timeText = "2026/12/24 13:45:30";
  return frame;
}

// Exports channels 0 and 4 (a whole picture and a left half) and 5 (a right half).
class CountingExport final : public ExportSink {
 public:
  bool Exporting(int channel) const override {
    return channel == 0 || channel == 4 || channel == 5;
  }
  void ExportPicture(int, const Picture& picture) override { pixels += picture.width(); }
  long pixels = 0;
};

TEST(RendererAllocation, FramesAllocateNothingOnceThePanePicturesExist) {
  testing::RecordingRepaints repaints;
  ChannelRenderer renderer(testing::SolidPicture(320, 240, Qt::black), 16, &repaints);
  CountingExport exports;
  renderer.SetExportSink(&exports);
  testing::RecordingCommands commands;
  SplitLayout layout(renderer, commands, 16);
  layout.SetLayout(kLayout16, -1, Notify::kYes, {});
  const std::vector<std::uint8_t> block = testing::BottomUpBlock(kWidth, kHeight, 1);

  const std::vector<FrameInfo> stream = {
      Record(0, 0, false, false), Record(1, 1, true, false),  Record(2, 0, false, true),
      Record(2, 0, true, true),   Record(4, 3, false, false), Record(9, 3, true, false),
  };
  auto present = [&](const FrameInfo& frame) {
    const int pane = renderer.TargetPane(frame.channel, frame.pictureMode);
    if (pane >= 0) renderer.Present(pane, frame, block.data(), kWidth, kHeight, kWidth * 3);
  };
  for (const FrameInfo& frame : stream) present(frame);  // the pane pictures come to exist

  allocations.store(0);
  counting.store(true);
  for (int round = 0; round < 50; ++round) {
    for (const FrameInfo& frame : stream) present(frame);
    if (round % 10 == 0) renderer.ResetPane(round % 3);  // the next frame takes its buffer back
    renderer.SetChannelTimeText(round % 3, "2026/12/24 13:45:31");  // an event record's stamp
  }
  counting.store(false);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(repaints.Total(), 250);
  EXPECT_GT(exports.pixels, 0);
  renderer.SetExportSink(nullptr);
}

// A painter holds the pane's picture (its snapshot) while the source writes the next frame, and
// the frames alternate between the odd field's and the even field's height, in every order of
// hold and size: the pane's buffers are reused, none is made per frame.
TEST(RendererAllocation, FramesWhileAPainterHoldsThePictureAllocateNothing) {
  ChannelRenderer renderer(testing::SolidPicture(320, 240, Qt::black), 16, nullptr);
  testing::RecordingCommands commands;
  SplitLayout layout(renderer, commands, 16);
  layout.SetLayout(kLayout16, -1, Notify::kYes, {});
  const std::vector<std::uint8_t> block = testing::BottomUpBlock(kWidth, kHeight, 1);
  auto present = [&](bool oddField) {
    const FrameInfo frame = Record(3, 0, oddField, false);
    renderer.Present(renderer.TargetPane(3, 0), frame, block.data(), kWidth, kHeight, kWidth * 3);
  };
  present(false);  // each height once: the pane's buffers come to exist
  present(true);
  PaneSnapshot held;
  PaneSnapshot shown;  // what the pane shows after each frame
  // The snapshots' texts get their room before the count.
  renderer.PaintSnapshot(3, false, shown);
  renderer.PaintSnapshot(3, false, held);
  held.Release();
  shown.Release();
  allocations.store(0);
  counting.store(true);
  // Bit 0 of `step`: the field; bit 1: whether the painter holds the shown picture meanwhile.
  for (int step = 0; step < 64; ++step) {
    const bool hold = ((step * 7) >> 1 & 1) != 0;
    if (hold) {
      renderer.PaintSnapshot(3, false, held);
    } else {
      held.Release();
    }
    const Picture before = hold ? held.picture : Picture();
    present(((step * 5) & 1) != 0);
    if (hold) {
      // The painter's pixels were not written under it.
      ASSERT_TRUE(before.SharesPixelsWith(held.picture));
      renderer.PaintSnapshot(3, false, shown);
      ASSERT_FALSE(held.picture.SharesPixelsWith(shown.picture)) << step;
      shown.Release();
    }
  }
  held.Release();
  counting.store(false);
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace tessaly::video
