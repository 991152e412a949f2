#include "video/render/pane_painter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <string>
#include <vector>

#include "render_fixtures.h"

namespace tessaly::video {
namespace {

using testing::Bgr;
using testing::PixelAt;

constexpr int kPaneWidth = 240;
constexpr int kPaneHeight = 180;
const QColor kPictureColour(10, 200, 30);

Bgr Of(const QColor& colour) {
  return {colour.blue(), colour.green(), colour.red()};
}

QImage Draw(const PaneSnapshot& pane, const PaneLook& look) {
  testing::EnsureGuiApp();
  QImage image(kPaneWidth, kPaneHeight, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter painter(&image);
  DrawPane(painter, image.rect(), pane, look);
  return image;
}

PaneSnapshot Pane(int captionChannel, std::string title, std::string timeText) {
  PaneSnapshot pane;
  pane.picture = testing::SolidPicture(32, 24, kPictureColour);
  pane.title = std::move(title);
  pane.timeText = std::move(timeText);
  pane.channel = captionChannel;
  pane.captionChannel = captionChannel;
  return pane;
}

// The strip pixel nearest in colour to `colour`, as its distance (sum of channel differences).
int NearestInStrip(const QImage& image, int strip, const QColor& colour) {
  int best = 1 << 20;
  for (int y = 1; y < strip; ++y) {
    for (int x = 1; x < image.width() - 1; ++x) {
      const Bgr p = PixelAt(image, x, y);
      const int distance = std::abs(p.r - colour.red()) + std::abs(p.g - colour.green()) +
                           std::abs(p.b - colour.blue());
      best = std::min(best, distance);
    }
  }
  return best;
}

struct LookCase {
  const char* name;
  int captionChannel;
  PaneLook look;
  QColor border;
  QColor text;
  QColor otherText;
};

TEST(PaneDrawing, ColoursForActiveInactiveAndEnlargedPanes) {
  testing::EnsureGuiApp();
  const std::vector<LookCase> cases = {
      {"active", 3, {3, false}, kActiveBorderColour, kCaptionColour, kEnlargedCaptionColour},
      {"inactive", 2, {3, false}, kBorderColour, kCaptionColour, kEnlargedCaptionColour},
      {"enlarged active",
       3,
       {3, true},
       kActiveBorderColour,
       kEnlargedCaptionColour,
       kCaptionColour},
      {"enlarged inactive", 4, {0, true}, kBorderColour, kEnlargedCaptionColour, kCaptionColour},
  };
  const int strip = PaneStripHeight();
  ASSERT_GT(strip, 2);
  for (const LookCase& c : cases) {
    const QImage image = Draw(Pane(c.captionChannel, "CamNo 04  ", "2008/05/27 12:00:00"), c.look);
    const Bgr border = Of(c.border);
    // One-pixel frame all round.
    for (int x = 0; x < kPaneWidth; ++x) {
      EXPECT_EQ(PixelAt(image, x, 0), border) << c.name << " top " << x;
      EXPECT_EQ(PixelAt(image, x, kPaneHeight - 1), border) << c.name << " bottom " << x;
    }
    for (int y = 0; y < kPaneHeight; ++y) {
      EXPECT_EQ(PixelAt(image, 0, y), border) << c.name << " left " << y;
      EXPECT_EQ(PixelAt(image, kPaneWidth - 1, y), border) << c.name << " right " << y;
    }
    // The strip right of the caption is the border colour; the caption is drawn in its colour.
    EXPECT_EQ(PixelAt(image, kPaneWidth - 3, strip / 2), border) << c.name;
    EXPECT_LT(NearestInStrip(image, strip, c.text), 40) << c.name;
    EXPECT_GT(NearestInStrip(image, strip, c.otherText), 100) << c.name;
  }
}

TEST(PaneDrawing, PictureFillsThePaneBelowTheStrip) {
  testing::EnsureGuiApp();
  const int strip = PaneStripHeight();
  const QImage image = Draw(Pane(0, "CamNo 01  ", ""), {0, false});
  const Bgr picture = Of(kPictureColour);
  const Bgr border = Of(kActiveBorderColour);
  EXPECT_EQ(PixelAt(image, 1, strip), picture);  // (left + 1, top + strip)
  EXPECT_EQ(PixelAt(image, 1, strip - 1), border);
  EXPECT_EQ(PixelAt(image, kPaneWidth - 2, kPaneHeight - 2), picture);
  EXPECT_EQ(PixelAt(image, kPaneWidth / 2, kPaneHeight / 2), picture);
}

TEST(PaneDrawing, EmptyCaptionLeavesAPlainStripAndNoPictureLeavesTheBackground) {
  testing::EnsureGuiApp();
  PaneSnapshot pane = Pane(5, "", "");
  pane.picture = Picture();
  const QImage image = Draw(pane, {0, false});
  const int strip = PaneStripHeight();
  for (int y = 0; y < strip; ++y) {
    for (int x = 0; x < kPaneWidth; ++x) {
      ASSERT_EQ(PixelAt(image, x, y), Of(kBorderColour)) << x << "," << y;
    }
  }
  EXPECT_EQ(PixelAt(image, kPaneWidth / 2, kPaneHeight / 2), (Bgr{255, 0, 255}));
}

TEST(PaneDrawing, RendererSnapshotOfAPaneBeyondTheUnitShowsOnlyTheTime) {
  testing::EnsureGuiApp();
  ChannelRenderer renderer(testing::SolidPicture(320, 240, kPictureColour), 4, nullptr);
  renderer.SetPaneChannel(1, 6);
  PaneSnapshot pane = renderer.PaintSnapshot(1, false);
  EXPECT_EQ(pane.title, "");
  EXPECT_EQ(pane.captionChannel, 6);
  pane.timeText = "2008/05/27 12:00:00";
  const QImage withTime = Draw(pane, {0, false});
  EXPECT_LT(NearestInStrip(withTime, PaneStripHeight(), kCaptionColour), 40);
}

}  // namespace
}  // namespace tessaly::video
