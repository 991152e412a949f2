// The stretch places every target pixel from the source pixel the truncating scale names, with
// the processor's byte shuffles and without them: shrinking up to and past the point where a
// pair of target pixels no longer fits one 16-byte load, enlarging, parts of the picture, repaints
// that start at any column, source lines that end on a partial load, and the buffered path for a
// surface that is not opaque 32-bit.
#include "video/render/stretch_buffer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegion>
#include <vector>

#include "render_fixtures.h"
#include "video/render/picture.h"

namespace tessaly::video {
namespace {

const QColor kBackground(255, 0, 255);

Picture PatternPicture(int width, int height, int tag) {
  Picture picture;
  const std::vector<std::uint8_t> block = testing::BottomUpBlock(width, height, tag);
  picture.CreateFromBottomUp(block.data(), width, height);
  return picture;
}

// The plain drawing of `source` of `picture` (empty: all of it) onto `target` of `image`.
void ReferenceStretch(QImage& image, const Picture& picture, const QRect& target,
                      QRect source = QRect()) {
  if (source.isEmpty()) source = picture.image().rect();
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      const testing::Bgr p = testing::PixelAt(
          picture,
          source.left() + static_cast<int>(std::int64_t{x} * source.width() / target.width()),
          source.top() + static_cast<int>(std::int64_t{y} * source.height() / target.height()));
      image.setPixel(target.left() + x, target.top() + y, qRgb(p.r, p.g, p.b));
    }
  }
}

struct StretchCase {
  QSize picture;
  QSize target;
  QRect source;  // empty: the whole picture
};

class StretchBufferTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testing::EnsureGuiApp();
    StretchBuffer::SetVectorScaling(GetParam());
  }
  void TearDown() override { StretchBuffer::SetVectorScaling(true); }
};

const std::vector<StretchCase>& Cases() {
  static const std::vector<StretchCase> cases = {
      {{700, 220}, {473, 250}, {}},                         // a pane maximised on 1920 x 1080
      {{700, 219}, {254, 177}, {}},                         // at the default window size
      {{700, 220}, {700, 220}, {}},                         // one to one
      {{700, 220}, {175, 60}, {}},                          // 4: every pair still fits its load
      {{700, 220}, {174, 60}, {}},                          // 4.02: some pairs do not
      {{700, 220}, {100, 40}, {}},                          // 7: none do
      {{350, 220}, {1021, 700}, {}},                        // enlarged about three times
      {{700, 220}, {1019, 731}, {QRect(301, 97, 88, 61)}},  // an 8 x zoom into the middle
      {{700, 220}, {517, 380}, {QRect(690, 210, 10, 10)}},  // a part at the picture's corner
      {{3, 2}, {37, 11}, {}},                               // lines shorter than one load
      {{5, 3}, {4, 2}, {}},
      {{17, 4}, {9, 3}, {}},     // the last pixels end inside a partial load
      {{700, 220}, {7, 5}, {}},  // fewer columns than two quads
      {{700, 220}, {1, 1}, {}},
  };
  return cases;
}

// Every case drawn by one buffer (as a pane keeps it) onto a surface of `format`, the target at
// `corner` with `margin` around it, against the plain drawing.
void ExpectEveryCaseDrawsThePlainPixels(QImage::Format format, QPoint corner, QSize margin,
                                        int pattern) {
  StretchBuffer buffer;
  for (const StretchCase& c : Cases()) {
    const Picture picture = PatternPicture(c.picture.width(), c.picture.height(), pattern);
    const QRect target(corner, c.target);
    QImage expected(c.target + margin, format);
    expected.fill(kBackground);
    QImage actual = expected;
    ReferenceStretch(expected, picture, target, c.source);
    {
      QPainter painter(&actual);
      buffer.Draw(painter, picture, target, c.source);
    }
    ASSERT_EQ(actual, expected) << c.picture.width() << " x " << c.picture.height() << " onto "
                                << c.target.width() << " x " << c.target.height();
  }
}

// Whole targets on an opaque 32-bit surface (the scaled pixels go straight onto it), placed at an
// odd column so that the surface's own alignment differs from the target's.
TEST_P(StretchBufferTest, EveryTargetPixelIsTheTruncatedSourcePixel) {
  ExpectEveryCaseDrawsThePlainPixels(QImage::Format_RGB32, QPoint(5, 2), QSize(9, 4), 3);
}

// A repaint of part of the target (the window's clip) may start at any column: the pixels inside
// it are the plain drawing's, those outside are untouched.
TEST_P(StretchBufferTest, ARepaintStartingAtAnyColumnWritesOnlyInsideTheClip) {
  StretchBuffer buffer;
  const Picture picture = PatternPicture(700, 220, 5);
  const QRect target(QPoint(3, 1), QSize(473, 250));
  for (int left = 0; left < 9; ++left) {
    for (const int width : {1, 3, 8, 9, 13, 200}) {
      const QRect clip(target.left() + left, target.top() + 7, width, 31);
      QImage expected(target.size() + QSize(6, 3), QImage::Format_RGB32);
      expected.fill(kBackground);
      QImage actual = expected;
      QImage whole = expected;
      ReferenceStretch(whole, picture, target);
      for (int y = clip.top(); y <= clip.bottom(); ++y) {
        for (int x = clip.left(); x <= clip.right(); ++x)
          expected.setPixel(x, y, whole.pixel(x, y));
      }
      {
        QPainter painter(&actual);
        painter.setClipRegion(QRegion(clip));
        buffer.Draw(painter, picture, target);
      }
      ASSERT_EQ(actual, expected) << "clip from column " << left << ", " << width << " wide";
    }
  }
}

// A surface of another format takes the scaled buffer drawn by the painter: the same pixels.
TEST_P(StretchBufferTest, ASurfaceOfAnotherFormatGetsTheSamePixels) {
  ExpectEveryCaseDrawsThePlainPixels(QImage::Format_RGB888, QPoint(1, 3), QSize(2, 5), 4);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutShuffles, StretchBufferTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Shuffles" : "Plain";
                         });

}  // namespace
}  // namespace tessaly::video
