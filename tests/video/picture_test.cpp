#include "video/render/picture.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <string>

#include "render_fixtures.h"
#include "video/render/blank_picture.h"
#include "video/render/cell_font.h"

namespace tessaly::video {
namespace {

using testing::Bgr;
using testing::BottomUpBlock;
using testing::PixelAt;

Picture Pattern(int width, int height, int tag = 0) {
  const std::vector<std::uint8_t> block = BottomUpBlock(width, height, tag);
  Picture picture;
  EXPECT_EQ(picture.CreateFromBottomUp(block.data(), width, height), 1);
  return picture;
}

TEST(PictureCreate, BottomUpBlockBecomesTopDownRows) {
  // Two lines of three pixels, the bottom line first, each row padded to 12 bytes.
  const std::vector<std::uint8_t> block = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,  // bottom line
      11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE,  // top line
  };
  Picture picture;
  ASSERT_EQ(picture.CreateFromBottomUp(block.data(), 3, 2, 12), 1);
  EXPECT_EQ(picture.width(), 3);
  EXPECT_EQ(picture.height(), 2);
  EXPECT_EQ(PixelAt(picture, 0, 0), (Bgr{11, 12, 13}));
  EXPECT_EQ(PixelAt(picture, 2, 0), (Bgr{17, 18, 19}));
  EXPECT_EQ(PixelAt(picture, 0, 1), (Bgr{1, 2, 3}));
  EXPECT_EQ(PixelAt(picture, 2, 1), (Bgr{7, 8, 9}));

  EXPECT_EQ(picture.CreateFromBottomUp(block.data(), 0, 2), 0);
  EXPECT_EQ(picture.CreateFromBottomUp(block.data(), 5, 2, 12), 0);  // rows shorter than width
  EXPECT_EQ(picture.CreateFromBottomUp(nullptr, 3, 2), 0);
  EXPECT_EQ(picture.width(), 3);  // refused input leaves the picture as it was
}

struct CropCase {
  int left, top, right, bottom;
  int x, y, width, height;  // expected origin and size; width 0: empty
};

TEST(PictureCrop, RectanglesAreClampedToThePicture) {
  const Picture source = Pattern(8, 6);
  const std::vector<CropCase> cases = {
      {0, 0, 8, 6, 0, 0, 8, 6},   {2, 1, 5, 4, 2, 1, 3, 3}, {-3, -2, 4, 3, 0, 0, 4, 3},
      {5, 4, 20, 20, 5, 4, 3, 2}, {6, 2, 6, 5, 0, 0, 0, 0}, {9, 0, 12, 3, 0, 0, 0, 0},
      {4, 5, 2, 1, 0, 0, 0, 0},
  };
  for (const CropCase& c : cases) {
    Picture out = Pattern(2, 2);
    const int result = source.CropInto(out, c.left, c.top, c.right, c.bottom);
    const std::string where = std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                              std::to_string(c.right) + "," + std::to_string(c.bottom);
    if (c.width == 0) {
      EXPECT_EQ(result, 0) << where;
      EXPECT_FALSE(out.IsValid()) << where;
      continue;
    }
    ASSERT_EQ(result, 1) << where;
    ASSERT_EQ(out.width(), c.width) << where;
    ASSERT_EQ(out.height(), c.height) << where;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        EXPECT_EQ(PixelAt(out, x, y), PixelAt(source, c.x + x, c.y + y)) << where;
      }
    }
  }
}

TEST(PictureCrop, BlockCropTakesTheSameRectangleInOnePass) {
  const std::vector<std::uint8_t> block = BottomUpBlock(10, 7, 3);
  const Picture whole = Pattern(10, 7, 3);
  Picture viaCrop;
  whole.CropInto(viaCrop, 0, 1, 10, 7);
  Picture direct;
  ASSERT_EQ(direct.CreateFromBottomUp(block.data(), 10, 7, 0, QRect(0, 1, 10, 6)), 1);
  EXPECT_EQ(direct.image(), viaCrop.image());
  EXPECT_EQ(PixelAt(direct, 0, 0), (Bgr{0, 1, 3}));  // the first line is gone
  EXPECT_EQ(direct.CreateFromBottomUp(block.data(), 10, 7, 0, QRect(12, 0, 3, 3)), 0);
}

TEST(PictureCopy, CopiesPixelsIntoItsOwnReusedBuffer) {
  const Picture source = Pattern(6, 4, 1);
  Picture copy;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.image(), source.image());
  EXPECT_FALSE(copy.SharesPixelsWith(source));
  const std::uint8_t* buffer = copy.View().pixels;
  copy.CopyFrom(Pattern(6, 4, 2));
  EXPECT_EQ(copy.View().pixels, buffer);  // same size: rewritten in place
  EXPECT_EQ(PixelAt(copy, 1, 1), (Bgr{1, 1, 2}));

  // A shared handle is never written through: stamping a copy leaves the original alone.
  Picture shared = source;
  EXPECT_TRUE(shared.SharesPixelsWith(source));
  testing::EnsureGuiApp();
  shared.StampCaption("CamNo 01  ", "");
  EXPECT_EQ(source.image(), Pattern(6, 4, 1).image());
}

struct ResampleCase {
  int width, height;
  std::vector<int> columns;  // source column of each destination column
  std::vector<int> lines;    // source line of each destination line
};

TEST(PictureResample, NearestNeighbourTruncates) {
  const Picture source = Pattern(4, 2);
  const std::vector<ResampleCase> cases = {
      {2, 1, {0, 2}, {0}},          {8, 4, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1}},
      {3, 3, {0, 1, 2}, {0, 0, 1}}, {5, 2, {0, 0, 1, 2, 3}, {0, 1}},
      {4, 2, {0, 1, 2, 3}, {0, 1}},  // equal sizes: a plain copy
  };
  for (const ResampleCase& c : cases) {
    Picture out;
    ASSERT_EQ(source.ResampleInto(out, c.width, c.height), 1);
    ASSERT_EQ(out.width(), c.width);
    ASSERT_EQ(out.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        EXPECT_EQ(PixelAt(out, x, y), PixelAt(source, c.columns[static_cast<std::size_t>(x)],
                                              c.lines[static_cast<std::size_t>(y)]))
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
  Picture out;
  EXPECT_EQ(source.ResampleInto(out, 0, 3), 0);
  EXPECT_EQ(Picture().ResampleInto(out, 3, 3), 0);
}

// The rows and columns that hold black pixels after stamping a white picture.
struct Ink {
  int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
};

Ink BlackPixels(const Picture& picture) {
  Ink ink;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (PixelAt(picture, x, y) == Bgr{0, 0, 0}) {
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      } else {
        EXPECT_EQ(PixelAt(picture, x, y), (Bgr{255, 255, 255})) << x << "," << y;
      }
    }
  }
  return ink;
}

TEST(PictureCaption, TwentyNineCharactersStampAThirtyPixelCellEndingOnLine25) {
  testing::EnsureGuiApp();
  const std::string title = "CamNo 01  ";
  const std::string time = "2008/5/27 12:00:00";
  const std::string text = title + " " + time;
  ASSERT_EQ(text.size(), 29u);

  const CaptionPlacement placement = Picture::CaptionPlacementFor(text);
  EXPECT_EQ(placement.left, 5);
  EXPECT_EQ(placement.height, 30);
  EXPECT_EQ(placement.top + placement.height - 1, 25);  // bottom line on line 25
  EXPECT_EQ(placement.top, -4);                         // four lines cut off above the top
  EXPECT_GT(placement.width, 29);

  // The font system's stand-in keeps the cell: as high as asked, or just below.
  const QFont font = FontWithCellHeight(QStringLiteral("Impact"), 30, Smoothing::kNone);
  EXPECT_LE(QFontMetrics(font).height(), 30);
  EXPECT_GE(QFontMetrics(font).height(), 26);

  Picture picture = testing::SolidPicture(352, 240, Qt::white);
  picture.StampCaption(title, time);
  const Ink ink = BlackPixels(picture);
  ASSERT_GE(ink.bottom, 0) << "nothing stamped";
  EXPECT_GE(ink.left, 5);
  EXPECT_LT(ink.right, 5 + placement.width);
  EXPECT_LE(ink.bottom, 25);
  EXPECT_GE(ink.bottom, 15);  // capitals and digits sit on a baseline near the cell's bottom

  // The mask hangs from line 25 whatever the picture's height: a picture just tall enough for it
  // gets the same pixels, and nothing below line 25 or right of the mask is touched.
  Picture shallow = testing::SolidPicture(5 + placement.width, 26, Qt::white);
  shallow.StampCaption(title, time);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const bool inShallow = x < shallow.width() && y < shallow.height();
      const Bgr expected = inShallow ? PixelAt(shallow, x, y) : Bgr{255, 255, 255};
      ASSERT_EQ(PixelAt(picture, x, y), expected) << x << "," << y;
    }
  }
}

// A right-to-left interface (Arabic, Hebrew) mirrors the windows, not what is stamped into the
// pictures: the caption is the same pixels in every interface direction.
TEST(PictureCaption, StaysLeftToRightInARightToLeftInterface) {
  testing::EnsureGuiApp();
  struct Case {
    std::string title, time;
  };
  const Case cases[] = {{"CamNo 01  ", ""}, {"CamNo 16  ", "2026/12/24 19:00:00"}};
  for (const Case& c : cases) {
    Picture leftToRight = testing::SolidPicture(352, 240, Qt::white);
    leftToRight.StampCaption(c.title, c.time);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    Picture rightToLeft = testing::SolidPicture(352, 240, Qt::white);
    rightToLeft.StampCaption(c.title, c.time);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(rightToLeft.image(), leftToRight.image()) << c.title << c.time;
  }
}

TEST(PictureCaption, LongCaptionsAreCutAtTheTopAndAt127Characters) {
  testing::EnsureGuiApp();
  const std::string sixty(60, 'H');
  EXPECT_EQ(Picture::CaptionPlacementFor(sixty).height, 61);
  EXPECT_EQ(Picture::CaptionPlacementFor(sixty).top, 25 - 60);
  EXPECT_EQ(Picture::CaptionPlacementFor(std::string(300, 'x')).height, 128);

  Picture picture = testing::SolidPicture(200, 40, Qt::white);
  picture.StampCaption(std::string(40, 'H'), "");
  const Ink ink = BlackPixels(picture);
  EXPECT_LE(ink.bottom, 25);
  EXPECT_GE(ink.left, 5);

  // A picture too small to hold the mask is clipped, not overrun.
  Picture tiny = testing::SolidPicture(8, 8, Qt::white);
  tiny.StampCaption("CamNo 16  ", "2127/12/31 23:59:59");
  EXPECT_EQ(tiny.width(), 8);
}

TEST(PictureDraw, StretchesWithoutSmoothing) {
  QImage source(2, 2, QImage::Format_RGB32);
  source.setPixelColor(0, 0, QColor(255, 0, 0));
  source.setPixelColor(1, 0, QColor(0, 255, 0));
  source.setPixelColor(0, 1, QColor(0, 0, 255));
  source.setPixelColor(1, 1, QColor(255, 255, 255));
  const Picture picture(source);

  QImage target(6, 6, QImage::Format_RGB32);
  target.fill(Qt::black);
  {
    QPainter painter(&target);
    picture.DrawStretched(painter, QRect(1, 1, 4, 4));
  }
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
      const QColor expected = inside ? source.pixelColor((x - 1) / 2, (y - 1) / 2) : Qt::black;
      EXPECT_EQ(target.pixelColor(x, y), expected) << x << "," << y;
    }
  }
}

TEST(BlankPicture, TwoLogoVariantsByLanguage) {
  testing::EnsureGuiApp();
  const Picture english = MakeBlankPicture(0);
  const Picture other = MakeBlankPicture(1);
  for (const Picture* logo : {&english, &other}) {
    EXPECT_EQ(logo->width(), 320);
    EXPECT_EQ(logo->height(), 240);
    EXPECT_EQ(logo->image().format(), QImage::Format_BGR888);
  }
  EXPECT_NE(english.image(), other.image());
  EXPECT_EQ(MakeBlankPicture(7).image(), other.image());  // every language but 0 shares one
}

}  // namespace
}  // namespace tessaly::video
