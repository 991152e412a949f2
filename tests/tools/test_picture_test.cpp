// The simulator's test pictures: a clock a person can read once a viewer has squeezed the
// picture into a pane, the live clock actually spliced into the pre-encoded pictures, and no
// encoding while a cycle of pictures is streamed.
#include "tools/dvrsim/test_picture.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

namespace tessaly::dvrsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kInk = 128;  // brighter than this is the clock's light ink
constexpr int kViewerCrop = 10;

struct Size {
  int resolutionCode;
  VideoStandard standard;
};

class ClockStrip : public ::testing::TestWithParam<Size> {
 protected:
  PictureParams Params() const {
    PictureParams params;
    params.channel = 11;
    params.resolutionCode = GetParam().resolutionCode;
    params.standard = GetParam().standard;
    params.sweepPosition = 5;
    return params;
  }
  int Width() const { return PictureWidth(GetParam().resolutionCode); }
  int Height() const { return PictureHeight(GetParam().standard); }
};

int Grey(const Bytes& rgb, int width, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                         3;
  return (rgb[at] + rgb[at + 1] + rgb[at + 2]) / 3;
}

Bytes Decode(const Bytes& jpeg, int width, int height) {
  Bytes rgb(static_cast<std::size_t>(width * height * 3));
  tjhandle tj = tjInitDecompress();
  const int result = tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height,
                                   TJPF_RGB, TJFLAG_ACCURATEDCT);
  tjDestroy(tj);
  if (result != 0) rgb.clear();
  return rgb;
}

TEST_P(ClockStrip, TextIsTallWideAndEveryCharacterStandsApart) {
  const std::string text = "2026/12/24 01:02:03";
  const Bytes rgb = TestPictureSource::Render(Params(), text);
  const int width = Width();
  int top = kClockStripPixels, bottom = -1, left = width, right = -1;
  std::vector<bool> inkedColumn(static_cast<std::size_t>(width), false);
  for (int y = 0; y < kClockStripPixels; ++y) {
    for (int x = 0; x < width; ++x) {
      if (Grey(rgb, width, x, y) <= kInk) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
      inkedColumn[static_cast<std::size_t>(x)] = true;
    }
  }
  ASSERT_GE(bottom, 0) << "no clock drawn";
  // Clear of the lines and columns a viewer crops, inside the strip.
  EXPECT_GE(top, kViewerCrop + 2);
  EXPECT_LT(bottom, kClockStripPixels);
  EXPECT_GE(left, kViewerCrop);
  EXPECT_LT(right, width - kViewerCrop);
  // Large: 21 lines high and most of the picture's width, since a viewer squeezes it across.
  EXPECT_GE(bottom - top + 1, 21);
  EXPECT_GE((right - left + 1) * 10, width * 7);
  // Each character but the space is one run of inked columns, with clear space between runs.
  int runs = 0;
  int narrowestGap = width;
  int gap = -1;
  for (int x = left; x <= right; ++x) {
    if (inkedColumn[static_cast<std::size_t>(x)]) {
      if (gap != 0) ++runs;
      if (gap > 0) narrowestGap = std::min(narrowestGap, gap);
      gap = 0;
    } else if (gap >= 0) {
      ++gap;
    }
  }
  EXPECT_EQ(runs, static_cast<int>(text.size()) - 1);
  EXPECT_GE(narrowestGap, 4);
}

TEST_P(ClockStrip, ComposedPictureCarriesTheCurrentClockOverTheCachedChannelPicture) {
  TestPictureSource source;
  const std::string first = "2026/12/24 01:02:03";
  const std::string second = "2026/12/24 01:02:04";
  Bytes jpeg;
  ASSERT_EQ(source.Compose(Params(), first, jpeg), 1);
  jpeg.clear();
  ASSERT_EQ(source.Compose(Params(), second, jpeg), 1);
  const Bytes decoded = Decode(jpeg, Width(), Height());
  ASSERT_FALSE(decoded.empty());
  // Every pixel of the picture rendered with the second clock agrees with the spliced one on
  // ink or not (the ink is light on dark, so a JPEG keeps it on its side of the threshold).
  const Bytes expected = TestPictureSource::Render(Params(), second);
  int disagreeing = 0;
  int inked = 0;
  for (int y = 0; y < kClockStripPixels; ++y) {
    for (int x = 0; x < Width(); ++x) {
      const bool want = Grey(expected, Width(), x, y) > kInk;
      inked += want ? 1 : 0;
      disagreeing += want != (Grey(decoded, Width(), x, y) > kInk) ? 1 : 0;
    }
  }
  ASSERT_GT(inked, 0);
  EXPECT_LT(disagreeing * 50, inked) << "the strip does not show " << second;
  // Below the strip the channel picture: same colours as rendered, within JPEG error.
  long long difference = 0;
  long long pixels = 0;
  for (int y = kClockStripPixels; y < Height(); ++y) {
    for (int x = 0; x < Width(); ++x, ++pixels) {
      difference += std::abs(Grey(expected, Width(), x, y) - Grey(decoded, Width(), x, y));
    }
  }
  EXPECT_LT(difference, pixels * 6);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, ClockStrip,
                         ::testing::Values(Size{0, VideoStandard::kNtsc},
                                           Size{1, VideoStandard::kNtsc},
                                           Size{2, VideoStandard::kPal},
                                           Size{3, VideoStandard::kPal}));

TEST(TestPictureSource, StreamingACycleEncodesOnlyANewSecondsClock) {
  TestPictureSource source;
  Bytes jpeg;
  auto streamCycle = [&](const std::string& clock) {
    for (int position = 0; position < kSweepPositions; ++position) {
      for (int channel = 0; channel < 16; ++channel) {
        PictureParams params;
        params.channel = channel;
        params.sweepPosition = position;
        jpeg.clear();
        ASSERT_EQ(source.Compose(params, clock, jpeg), 1);
      }
    }
  };
  streamCycle("2026/12/24 01:02:03");
  // One picture per channel and sweep position, and one clock strip.
  EXPECT_EQ(source.encodeCount(), 16 * kSweepPositions + 1);
  streamCycle("2026/12/24 01:02:03");
  EXPECT_EQ(source.encodeCount(), 16 * kSweepPositions + 1);
  streamCycle("2026/12/24 01:02:04");
  EXPECT_EQ(source.encodeCount(), 16 * kSweepPositions + 2);
}

}  // namespace
}  // namespace tessaly::dvrsim
