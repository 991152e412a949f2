// Every pane paints exactly the pixels of the plain drawing: a strip filled in the border colour
// with the caption drawn on it in the caption font, the picture scaled by nearest pixel (source
// pixel = destination pixel * source size / destination size, truncated) and a one-pixel frame.
// The reference below draws that way with no cache and no shortcut; the painter under test keeps
// its caption, fonts and scaling tables from paint to paint, so one cache paints every case in
// turn (sizes, captions, pictures and colours change from one case to the next, as they do on
// screen) and any state it keeps too long shows as a pixel that differs.
#include "video/render/pane_painter.h"

#include <gtest/gtest.h>

#include <QPaintEngine>
#include <QPainter>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layout_fakes.h"
#include "render_fixtures.h"
#include "video/render/cell_font.h"
#include "video/split_layout.h"

namespace tessaly::video {
namespace {

const QColor kBackground(255, 0, 255);

// The plain drawing, written for clarity rather than speed.
// `source`: the part of the picture shown (the digital zoom), empty for all of it.
void ReferencePane(QImage& image, const QRect& client, const PaneSnapshot& pane,
                   const PaneLook& look, QRect source = QRect()) {
  const QColor border =
      pane.captionChannel == look.activeChannel ? kActiveBorderColour : kBorderColour;
  const QColor text = look.enlargedView ? kEnlargedCaptionColour : kCaptionColour;
  const QFont font = FontWithCellHeight(QStringLiteral("Arial"), 12, Smoothing::kNone);
  const QFontMetrics metrics(font);
  const int strip = metrics.size(Qt::TextSingleLine, QStringLiteral("thisisTESTjg")).height() + 2;
  {
    QPainter painter(&image);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.fillRect(QRect(client.left(), client.top(), client.width(), strip), border);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(client.left() + 2, client.top() + metrics.ascent(),
                     QString::fromStdString(pane.title + pane.timeText));
  }
  if (pane.picture.IsValid()) {
    const QRect target(client.left() + 1, client.top() + strip, client.width() - 1,
                       client.height() - strip);
    if (source.isEmpty()) source = pane.picture.image().rect();
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        const testing::Bgr p =
            testing::PixelAt(pane.picture, source.left() + static_cast<int>(x * sw / target.width()),
                             source.top() + static_cast<int>(y * sh / target.height()));
        image.setPixel(target.left() + x, target.top() + y, qRgb(p.r, p.g, p.b));
      }
    }
  }
  QPainter painter(&image);
  painter.setPen(QPen(border, 1));
  painter.drawRect(client.adjusted(0, 0, -1, -1));
}

// Every pixel tells its column, line and picture, so a wrong sample shows.
Picture PatternPicture(int width, int height, int tag) {
  Picture picture;
  const std::vector<std::uint8_t> block = testing::BottomUpBlock(width, height, tag);
  picture.CreateFromBottomUp(block.data(), width, height);
  return picture;
}

// The pane sizes of every layout at the main window's default size and maximised on 1920 x 1080
// (the enlarged view has layout 1's size).
std::vector<QSize> LayoutPaneSizes() {
  std::set<std::pair<int, int>> sizes;
  testing::RecordingPanes panes;
  testing::RecordingCommands commands;
  SplitLayout layout(panes, commands, 16);
  for (const int code :
       {kLayout1, kLayout4, kLayout6, kLayout8, kLayout9, kLayout10, kLayout13, kLayout16}) {
    layout.SetLayout(code, 0, Notify::kNo, {});
    for (const QSize window : {QSize(1025, 769), QSize(1920, 1080)}) {
      for (const PanePlacement& p : layout.PositionPanes(window.width(), window.height())) {
        if (p.inUse) sizes.insert({p.rect.Width(), p.rect.Height()});
      }
    }
  }
  std::vector<QSize> out;
  for (const auto& [w, h] : sizes) out.emplace_back(w, h);
  return out;
}

struct CaptionCase {
  std::string title;
  std::string timeText;
  int captionChannel;
  PaneLook look;
};

TEST(PanePixels, EveryLayoutsPanesPaintThePixelsOfThePlainDrawing) {
  testing::EnsureGuiApp();
  const std::vector<QSize> sizes = LayoutPaneSizes();
  ASSERT_GE(sizes.size(), 8u);
  // The decoder's pictures (both fields of every width, the halves of a two-picture record), the
  // 320 x 240 blank picture, one larger than most panes and a tiny one; and no picture at all.
  const std::vector<Picture> pictures = {
      PatternPicture(700, 219, 1), PatternPicture(700, 220, 2), PatternPicture(620, 268, 3),
      PatternPicture(348, 220, 4), PatternPicture(300, 268, 5), PatternPicture(350, 220, 6),
      PatternPicture(320, 240, 7), PatternPicture(1900, 1000, 8), PatternPicture(3, 2, 9),
      Picture()};
  const std::vector<CaptionCase> captions = {
      {"CamNo 01  ", "2008/05/27 12:00:00", 0, {0, false}},
      {"CamNo 01  ", "2008/05/27 12:00:01", 0, {0, false}},  // only the time moved on
      {"CamNo 16  ", "2008/05/27 12:00:01", 15, {0, false}},
      {"", "2008/05/27 12:00:01", 6, {6, false}},  // a channel beyond the unit
      {"CamNo 03  ", "", 2, {2, true}},             // enlarged, no time yet
      {"CamNo 03  ", "2127/12/31 23:59:59", 2, {1, true}},
      {"", "", 4, {0, false}},
  };

  PaneCache cache;
  int drawn = 0;
  for (const QSize& size : sizes) {
    for (std::size_t p = 0; p < pictures.size(); ++p) {
      const CaptionCase& caption = captions[(p + static_cast<std::size_t>(drawn)) % captions.size()];
      PaneSnapshot pane;
      pane.picture = pictures[p];
      pane.title = caption.title;
      pane.timeText = caption.timeText;
      pane.captionChannel = caption.captionChannel;
      // The pane sits inside a larger surface, as in the window.
      const QRect client(QPoint(3, 2), size);
      QImage expected(size + QSize(6, 5), QImage::Format_RGB32);
      expected.fill(kBackground);
      QImage actual = expected;
      ReferencePane(expected, client, pane, caption.look);
      {
        QPainter painter(&actual);
        DrawPane(painter, client, pane, caption.look, cache);
      }
      ASSERT_EQ(actual, expected) << size.width() << " x " << size.height() << ", picture " << p
                                  << " (" << pane.picture.width() << " x "
                                  << pane.picture.height() << "), caption \"" << caption.title
                                  << caption.timeText << "\"";
      ++drawn;
    }
  }
}

// The painter without a cache of its own (snapshots, tests) paints the same pixels.
TEST(PanePixels, PaintingWithoutACacheMatchesThePlainDrawing) {
  testing::EnsureGuiApp();
  PaneSnapshot pane;
  pane.picture = PatternPicture(700, 219, 1);
  pane.title = "CamNo 02  ";
  pane.timeText = "2008/05/27 12:00:00";
  pane.captionChannel = 1;
  const QRect client(0, 0, 233, 168);
  QImage expected(client.size(), QImage::Format_RGB32);
  expected.fill(kBackground);
  QImage actual = expected;
  ReferencePane(expected, client, pane, {1, false});
  QPainter painter(&actual);
  DrawPane(painter, client, pane, {1, false});
  painter.end();
  EXPECT_EQ(actual, expected);
}

// Only part of a pane is repainted (the system clip of a window's repaint, two rectangles here),
// or the painter clips on its own, and the painter is moved: exactly the pixels inside the clip
// change, and they are the plain drawing's.
TEST(PanePixels, APartlyRepaintedPaneChangesOnlyThePixelsInsideTheClip) {
  testing::EnsureGuiApp();
  enum class ClipBy { kSystem, kPainter };
  PaneSnapshot pane;
  pane.picture = PatternPicture(348, 220, 4);
  pane.title = "CamNo 05  ";
  pane.timeText = "2008/05/27 12:00:00";
  pane.captionChannel = 4;
  const QSize surfaceSize(260, 200);
  const QPoint moved(7, 5);
  const QRect client(0, 0, 240, 180);
  QRegion clip(QRect(0, 0, 120, 90));
  clip += QRect(100, 60, 160, 140);
  QImage drawn(surfaceSize, QImage::Format_RGB32);
  drawn.fill(kBackground);
  ReferencePane(drawn, client.translated(moved), pane, {0, false});
  QImage expected(surfaceSize, QImage::Format_RGB32);
  expected.fill(kBackground);
  for (int y = 0; y < surfaceSize.height(); ++y) {
    for (int x = 0; x < surfaceSize.width(); ++x) {
      if (clip.contains(QPoint(x, y))) expected.setPixel(x, y, drawn.pixel(x, y));
    }
  }
  PaneCache cache;
  for (const ClipBy by : {ClipBy::kSystem, ClipBy::kPainter, ClipBy::kSystem}) {
    QImage actual(surfaceSize, QImage::Format_RGB32);
    actual.fill(kBackground);
    if (by == ClipBy::kSystem) actual.paintEngine()->setSystemClip(clip);
    QPainter painter(&actual);
    if (by == ClipBy::kPainter) painter.setClipRegion(clip);
    painter.translate(moved);
    DrawPane(painter, client, pane, {0, false}, cache);
    painter.end();
    EXPECT_EQ(actual, expected) << (by == ClipBy::kSystem ? "system clip" : "painter clip");
  }
}

// A zoomed pane shows the chosen part of its picture stretched over the whole picture area, for
// parts anywhere in the picture (the corners, the right edge, one that reaches beyond it).
TEST(PanePixels, AZoomedPaneShowsThePartOfThePictureStretched) {
  testing::EnsureGuiApp();
  PaneSnapshot pane;
  pane.picture = PatternPicture(700, 219, 1);
  pane.title = "CamNo 01  ";
  pane.timeText = "2008/05/27 12:00:00";
  const QRect client(0, 0, 931, 678);  // the enlarged view at the default window size
  PaneCache cache;
  for (const QRect& part : {QRect(0, 0, 350, 110), QRect(350, 109, 350, 110),
                            QRect(173, 54, 175, 55), QRect(600, 100, 200, 200), QRect()}) {
    QImage expected(client.size(), QImage::Format_RGB32);
    expected.fill(kBackground);
    QImage actual = expected;
    ReferencePane(expected, client, pane, {0, true}, part & pane.picture.image().rect());
    QPainter painter(&actual);
    DrawPane(painter, client, pane, {0, true}, cache, part);
    painter.end();
    EXPECT_EQ(actual, expected) << part.x() << "," << part.y() << " " << part.width() << " x "
                                << part.height();
  }
}

}  // namespace
}  // namespace tessaly::video
