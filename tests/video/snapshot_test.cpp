// The saved picture of a pane: its size by width and video standard, the stamped caption, the JPEG
// stream's header (JFIF density, baseline, three components) and the file names.
#include "video/render/snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render_fixtures.h"

namespace tessaly::video {
namespace {

using testing::EnsureGuiApp;
using testing::PixelAt;

Picture Filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_BGR888);
  image.fill(colour);
  return Picture(image);
}

struct SizeCase {
  int sourceWidth;
  int aviFormat;
  QSize expected;
};

TEST(SnapshotSize, ByWidthAndStandard) {
  const SizeCase cases[] = {
      {320, 0, {320, 240}}, {320, 1, {320, 288}}, {352, 1, {320, 288}}, {600, 0, {320, 240}},
      {601, 0, {720, 480}}, {700, 0, {720, 480}}, {700, 1, {720, 576}}, {720, 2, {720, 576}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.sourceWidth * 10 + c.aviFormat);
    EXPECT_EQ(StandardPictureSize(c.sourceWidth, c.aviFormat), c.expected);
    const Picture out = ResampleToStandard(Filled(c.sourceWidth, 240, Qt::blue), c.aviFormat);
    EXPECT_EQ(QSize(out.width(), out.height()), c.expected);
  }
  EXPECT_FALSE(ResampleToStandard(Picture(), 0).IsValid());
  EXPECT_FALSE(MakeSnapshotPicture(Picture(), "CamNo 01  ", "", 0).IsValid());
}

TEST(SnapshotPicture, ResamplesNearestAndStampsTheCaptionInBlack) {
  EnsureGuiApp();
  // A 352 x 240 block whose pixels name their column and line.
  Picture pane;
  const auto block = testing::BottomUpBlock(352, 240, 7);
  ASSERT_NE(pane.CreateFromBottomUp(block.data(), 352, 240), 0);

  const Picture plain = ResampleToStandard(pane, 1);
  const Picture stamped = MakeSnapshotPicture(pane, "CamNo 05  ", "2026/12/24 03:00:00", 1);
  ASSERT_EQ(stamped.width(), 320);
  ASSERT_EQ(stamped.height(), 288);
  // Destination (x, y) samples source (x * 352 / 320, y * 240 / 288).
  EXPECT_EQ(PixelAt(plain, 319, 287), (testing::Bgr{350 & 0xFF, 239, 7}));
  EXPECT_EQ(PixelAt(plain, 100, 100), (testing::Bgr{110, 83, 7}));

  int blackened = 0;
  for (int y = 0; y < stamped.height(); ++y) {
    for (int x = 0; x < stamped.width(); ++x) {
      const testing::Bgr s = PixelAt(stamped, x, y);
      if (s == PixelAt(plain, x, y)) continue;
      ASSERT_EQ(s, (testing::Bgr{0, 0, 0})) << x << "," << y;
      ASSERT_LE(y, 25);
      ASSERT_GE(x, 5);
      ++blackened;
    }
  }
  EXPECT_GT(blackened, 50);
}

// Reads the JFIF APP0 fields and the frame marker of a stream.
struct JpegHeader {
  bool jfif = false;
  int units = -1, xDensity = -1, yDensity = -1;
  int frameMarker = 0;  // 0xC0 baseline, 0xC2 progressive
  int components = 0;
};

JpegHeader ParseHeader(const std::vector<std::uint8_t>& j) {
  JpegHeader h;
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return h;
  std::size_t at = 2;
  while (at + 4 <= j.size() && j[at] == 0xFF) {
    const int marker = j[at + 1];
    const std::size_t length = (j[at + 2] << 8) | j[at + 3];
    if (at + 2 + length > j.size()) break;
    const std::uint8_t* body = &j[at + 4];
    if (marker == 0xE0 && length >= 16 && std::memcmp(body, "JFIF", 5) == 0) {
      h.jfif = true;
      h.units = body[7];
      h.xDensity = (body[8] << 8) | body[9];
      h.yDensity = (body[10] << 8) | body[11];
    }
    if (marker >= 0xC0 && marker <= 0xC2 && length >= 8) {
      h.frameMarker = marker;
      h.components = body[5];
      break;
    }
    at += 2 + length;
  }
  return h;
}

TEST(SnapshotJpeg, BaselineThreeComponentsAt96Dpi) {
  const Picture picture = Filled(320, 240, QColor(200, 40, 10));
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(picture);
  ASSERT_FALSE(jpeg.empty());
  // SOI, then APP0 "JFIF\0" version 1.01, units 1 (dpi), 96 x 96.
  const std::vector<std::uint8_t> head(jpeg.begin(), jpeg.begin() + 20);
  const std::vector<std::uint8_t> expected = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',
                                              'F',  'I',  'F',  0x00, 0x01, 0x01, 0x01,
                                              0x00, 0x60, 0x00, 0x60, 0x00, 0x00};
  EXPECT_EQ(head, expected);
  const JpegHeader h = ParseHeader(jpeg);
  EXPECT_TRUE(h.jfif);
  EXPECT_EQ(h.frameMarker, 0xC0);
  EXPECT_EQ(h.components, 3);

  // It decodes back to the picture's size and, near enough, its colour.
  tjhandle d = tjInitDecompress();
  int w = 0, hgt = 0, sub = 0, cs = 0;
  ASSERT_EQ(tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &hgt, &sub, &cs), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(hgt, 240);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * hgt * 3);
  ASSERT_EQ(tjDecompress2(d, jpeg.data(), jpeg.size(), rgb.data(), w, 0, hgt, TJPF_RGB, 0), 0);
  tjDestroy(d);
  EXPECT_NEAR(rgb[0], 200, 6);
  EXPECT_NEAR(rgb[1], 40, 6);
  EXPECT_NEAR(rgb[2], 10, 6);

  EXPECT_TRUE(EncodeJpeg(Picture()).empty());
}

class SnapshotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("tessaly_snapshot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SnapshotFile, WritesTheStreamAndSaysWhyWhenItCannot) {
  const Picture picture = Filled(320, 288, Qt::green);
  const std::string path = (dir_ / "image_01.jpg").string();
  std::string error;
  ASSERT_TRUE(WriteJpegFile(picture, path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
  EXPECT_EQ(written, EncodeJpeg(picture));

  // A folder that does not exist, a path that is a folder, and nothing to encode.
  const std::string bad[] = {(dir_ / "missing" / "image.jpg").string(), dir_.string()};
  for (const std::string& p : bad) {
    error.clear();
    EXPECT_FALSE(WriteJpegFile(picture, p, &error)) << p;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(WriteJpegFile(Picture(), (dir_ / "none.jpg").string(), &error));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.jpg"));
}

// A snapshot is camera footage: owner-only, or what a stricter umask leaves.
TEST_F(SnapshotFile, IsCreatedOwnerOnly) {
  const Picture picture = Filled(320, 240, Qt::green);
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case c : {Case{022, 0600}, Case{077, 0600}, Case{0277, 0400}}) {
    const std::string path = (dir_ / ("mode_" + std::to_string(c.umask) + ".jpg")).string();
    const mode_t previous = ::umask(c.umask);
    const bool written = WriteJpegFile(picture, path);
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.umask;
  }
}

TEST(SnapshotNames, OwnNumberAndSuffixAppended) {
  EXPECT_EQ(SnapshotFileName(0), "image_01.jpg");
  EXPECT_EQ(SnapshotFileName(15), "image_16.jpg");
  EXPECT_EQ(kSnapshotAllFileName, "image");
  EXPECT_EQ(SnapshotAllPath("snap/image", 0), "snap/image_01.jpg");
  EXPECT_EQ(SnapshotAllPath("snap/image", 3), "snap/image_04.jpg");
  EXPECT_EQ(SnapshotAllPath("snap/image.jpg", 0), "snap/image.jpg_01.jpg");
}

}  // namespace
}  // namespace tessaly::video
