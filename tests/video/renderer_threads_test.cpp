// Picture sources' threads write pane pictures and texts while the GUI thread's role (paint,
// layout changes, resets) runs on another; run under ThreadSanitizer to check the hand-over.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>
#include <vector>

#include "layout_fakes.h"
#include "render_fixtures.h"
#include "video/render/channel_renderer.h"
#include "video/render/pane_painter.h"

namespace tessaly::video {
namespace {

constexpr int kWidth = 348;
constexpr int kHeight = 220;
constexpr int kFrames = 3000;

// Takes every exported picture's first pixel, as the AVI writer reads the whole picture.
class ReadingExport final : public ExportSink {
 public:
  bool Exporting(int channel) const override { return channel % 2 == 0; }
  void ExportPicture(int, const Picture& picture) override {
    if (picture.IsValid()) sum_ += picture.View().pixels[0];
  }

 private:
  unsigned sum_ = 0;  // only under the renderer's export lock
};

// Two sources (the AV receiver and a player) feed the renderer at once, one of them with event
// stamps, both with exported channels, while the GUI thread paints, changes layouts and resets.
TEST(RendererThreads, SourcesWriteWhileThePainterPaints) {
  testing::EnsureGuiApp();
  testing::RecordingRepaints repaints;
  ChannelRenderer renderer(testing::SolidPicture(320, 240, Qt::black), 16, &repaints);
  ReadingExport exports;
  renderer.SetExportSink(&exports);
  testing::RecordingCommands commands;
  SplitLayout layout(renderer, commands, 16);
  layout.SetLayout(kLayout16, -1, Notify::kYes, {});

  std::atomic<int> running{2};
  auto source = [&](int firstChannel, bool stamps) {
    const std::vector<std::uint8_t> block = testing::BottomUpBlock(kWidth, kHeight, 7);
    const char* times[] = {"2026/12/24 13:45:30", "2026/12/24 13:45:31"};
    for (int i = 0; i < kFrames; ++i) {
      FrameInfo frame;
      frame.channel = firstChannel + i % 6;
      frame.pictureMode = (i % 5 == 0) ? 3 : 0;
      frame.fieldShift = (i % 2) * 2;
      frame.timeText = times[i % 2];
      const int pane = renderer.TargetPane(frame.channel, frame.pictureMode);
      if (pane >= 0) renderer.Present(pane, frame, block.data(), kWidth, kHeight, kWidth * 3);
      (void)renderer.Adjust(pane);
      if (stamps && i % 7 == 0) renderer.SetChannelTimeText(frame.channel, times[(i + 1) % 2]);
    }
    running.fetch_sub(1);
  };
  std::thread live(source, 0, true);
  std::thread player(source, 8, false);

  QImage surface(160, 120, QImage::Format_RGB32);
  int paints = 0;
  while (running.load() > 0) {
    for (int pane = 0; pane < kPaneCount; pane += 3) {
      const PaneSnapshot snapshot = renderer.PaintSnapshot(pane, layout.enlarged(pane));
      QPainter painter(&surface);
      DrawPane(painter, surface.rect(), snapshot,
               {layout.activeChannel(), layout.layout() == kEnlargedView});
      ++paints;
    }
    // A snapshot taken for a JPEG, kept past the next frames.
    const Picture kept = renderer.Snapshot(paints % kPictureCount).picture;
    EXPECT_TRUE(kept.IsValid());
    if (paints % 60 == 0) layout.PressLayoutButton(paints % 120 == 0 ? kLayout4 : kLayout16, {});
    if (paints % 90 == 0) renderer.ResetPane(paints % 4);
    if (paints % 150 == 0) renderer.Disconnected();
    if (paints % 210 == 0) layout.SetActiveChannel(paints % 16);
  }
  live.join();
  player.join();
  renderer.SetExportSink(nullptr);

  EXPECT_GT(paints, 0);
  EXPECT_GT(renderer.DisplayedFrames(), 0);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    EXPECT_TRUE(renderer.Snapshot(pane).picture.IsValid()) << pane;
  }
}

}  // namespace
}  // namespace tessaly::video
