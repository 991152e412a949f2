#include "video/render/pane_zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaly::video {
namespace {

constexpr double kTolerance = 1e-9;

void ExpectInsidePicture(const PaneZoom& zoom) {
  const ZoomRect view = zoom.View();
  EXPECT_GE(view.left, -kTolerance);
  EXPECT_GE(view.top, -kTolerance);
  EXPECT_LE(view.left + view.width, 1.0 + kTolerance);
  EXPECT_LE(view.top + view.height, 1.0 + kTolerance);
}

struct WheelCase {
  const char* name;
  ZoomPoint pointer;  // fraction of the drawing area
  double notches;
};

class ZoomUnderPointer : public ::testing::TestWithParam<WheelCase> {};

// The picture point under the pointer stays under it through every turn of the wheel, in and
// out, wherever the pointer is, as long as the view need not be pushed back onto the picture.
TEST_P(ZoomUnderPointer, KeepsThePicturePointUnderThePointer) {
  const WheelCase& c = GetParam();
  PaneZoom zoom;
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, 6);  // start zoomed on the centre
  const ZoomPoint before = zoom.PictureAt(c.pointer);
  zoom.ZoomAt(c.pointer, c.notches);
  const ZoomPoint after = zoom.PictureAt(c.pointer);
  EXPECT_NEAR(after.x, before.x, kTolerance);
  EXPECT_NEAR(after.y, before.y, kTolerance);
  ExpectInsidePicture(zoom);
}

INSTANTIATE_TEST_SUITE_P(Pointers, ZoomUnderPointer,
                         ::testing::Values(WheelCase{"centre_in", {0.5, 0.5}, 1},
                                           WheelCase{"centre_out", {0.5, 0.5}, -2},
                                           WheelCase{"upper_left_in", {0.2, 0.3}, 2},
                                           WheelCase{"lower_right_in", {0.8, 0.7}, 1},
                                           WheelCase{"fine_wheel", {0.4, 0.6}, 0.125},
                                           WheelCase{"right_edge_in", {1.0, 0.5}, 1},
                                           WheelCase{"lower_left_out", {0.3, 0.9}, -1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PaneZoom, CentreStaysUnderAPointerAtTheCentre) {
  PaneZoom zoom;
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, 3);
  EXPECT_GT(zoom.Factor(), 1.9);
  EXPECT_NEAR(zoom.Centre().x, 0.5, kTolerance);
  EXPECT_NEAR(zoom.Centre().y, 0.5, kTolerance);
}

// Zooming in at a corner from the whole picture keeps that corner of the picture in view.
TEST(PaneZoom, ZoomAtACornerShowsThatCorner) {
  PaneZoom zoom;
  zoom.ZoomAt(ZoomPoint{0.0, 1.0}, 4);
  const ZoomRect view = zoom.View();
  EXPECT_NEAR(view.left, 0.0, kTolerance);
  EXPECT_NEAR(view.top + view.height, 1.0, kTolerance);
}

TEST(PaneZoom, FactorStaysWithinOneToEight) {
  PaneZoom zoom;
  zoom.ZoomAt(ZoomPoint{0.3, 0.3}, -5);
  EXPECT_EQ(zoom.Factor(), kMinZoom);
  EXPECT_FALSE(zoom.Zoomed());
  // Zoomed all the way out the view is the whole picture again, wherever the pointer was.
  EXPECT_NEAR(zoom.View().left, 0.0, kTolerance);
  EXPECT_NEAR(zoom.View().width, 1.0, kTolerance);
  for (int i = 0; i < 40; ++i) zoom.ZoomAt(ZoomPoint{0.7, 0.2}, 1);
  EXPECT_EQ(zoom.Factor(), kMaxZoom);
  ExpectInsidePicture(zoom);
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, -100);
  EXPECT_EQ(zoom.Factor(), kMinZoom);
  EXPECT_NEAR(zoom.Centre().x, 0.5, kTolerance);
  EXPECT_NEAR(zoom.Centre().y, 0.5, kTolerance);
}

TEST(PaneZoom, NonFiniteInputChangesNothing) {
  PaneZoom zoom;
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, 2);
  const double factor = zoom.Factor();
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, NAN);
  zoom.ZoomAt(ZoomPoint{INFINITY, 0.5}, 1);
  zoom.PanBy(NAN, 0);
  EXPECT_EQ(zoom.Factor(), factor);
  EXPECT_NEAR(zoom.Centre().x, 0.5, kTolerance);
}

TEST(PaneZoom, PanFollowsThePointerAndStopsAtThePictureEdges) {
  PaneZoom zoom;
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, std::log(4.0) / std::log(kZoomPerNotch));  // 4x
  ASSERT_NEAR(zoom.Factor(), 4.0, 1e-6);
  // Dragging right by a tenth of the area shows what lay left of the view: the view moves left
  // by a tenth of its own width.
  const ZoomPoint before = zoom.PictureAt(ZoomPoint{0.5, 0.5});
  zoom.PanBy(0.1, 0);
  EXPECT_NEAR(zoom.PictureAt(ZoomPoint{0.6, 0.5}).x, before.x, 1e-6);
  // A long drag ends at the edge, not beyond it.
  zoom.PanBy(10, -10);
  EXPECT_NEAR(zoom.View().left, 0.0, kTolerance);
  EXPECT_NEAR(zoom.View().top + zoom.View().height, 1.0, kTolerance);
  zoom.PanBy(-10, 10);
  EXPECT_NEAR(zoom.View().left + zoom.View().width, 1.0, kTolerance);
  EXPECT_NEAR(zoom.View().top, 0.0, kTolerance);
  // Not zoomed, nothing pans.
  zoom.Reset();
  zoom.PanBy(0.3, 0.3);
  EXPECT_NEAR(zoom.View().left, 0.0, kTolerance);
}

struct SourceCase {
  const char* name;
  ZoomPoint pointer;
  double factor;
  int width;
  int height;
};

class ZoomSource : public ::testing::TestWithParam<SourceCase> {};

// The source rectangle is the view in pixels: never outside the picture, never empty, its size
// the picture's divided by the factor.
TEST_P(ZoomSource, StaysInsideThePicture) {
  const SourceCase& c = GetParam();
  PaneZoom zoom;
  zoom.ZoomAt(c.pointer, std::log(c.factor) / std::log(kZoomPerNotch));
  const PixelRect r = zoom.Source(c.width, c.height);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_GE(r.width, 1);
  EXPECT_GE(r.height, 1);
  EXPECT_LE(r.left + r.width, c.width);
  EXPECT_LE(r.top + r.height, c.height);
  EXPECT_NEAR(r.width, c.width / zoom.Factor(), 1.0);
  EXPECT_NEAR(r.height, c.height / zoom.Factor(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ZoomSource,
                         ::testing::Values(SourceCase{"whole", {0.5, 0.5}, 1, 704, 480},
                                           SourceCase{"twice_centre", {0.5, 0.5}, 2, 704, 480},
                                           SourceCase{"eight_lower_right", {1, 1}, 8, 704, 480},
                                           SourceCase{"eight_upper_left", {0, 0}, 8, 352, 240},
                                           SourceCase{"tiny_picture", {0.9, 0.1}, 8, 5, 3},
                                           SourceCase{"odd_size", {0.33, 0.77}, 3, 701, 287}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PaneZoom, SourceOfTheWholePictureAndOfNoPicture) {
  PaneZoom zoom;
  const PixelRect whole = zoom.Source(704, 480);
  EXPECT_EQ(whole.left, 0);
  EXPECT_EQ(whole.width, 704);
  EXPECT_EQ(whole.height, 480);
  zoom.ZoomAt(ZoomPoint{0.5, 0.5}, 3);
  const PixelRect none = zoom.Source(0, 480);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
}

}  // namespace
}  // namespace tessaly::video
