#include "video/avi/avi_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "avi_readback.h"

namespace tessaly::video {
namespace {

using testing::Fourcc;
using testing::ReadAvi;
using testing::ScratchDir;

// A top-down packed BGR picture of one colour, rows padded to `stride` bytes.
std::vector<std::uint8_t> Solid(int width, int height, int stride, std::uint8_t b, std::uint8_t g,
                                std::uint8_t r) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * stride + x * 3];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return pixels;
}

TEST(AviWriter, WritesFramesThatReadBackWithSizeCodecAndRate) {
  ScratchDir dir;
  const std::string file = dir.File("capture_CH-01-0000.avi");
  {
    AviWriter writer(file, dir.File("capture_CH-01-"));
    writer.SetFrameRate(7);
    EXPECT_EQ(writer.width(), -1);
    // Padded rows: the stride is honoured, the padding never reaches the picture.
    const auto red = Solid(320, 240, 320 * 3 + 4, 0, 0, 255);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(writer.WriteFrame(red.data(), 320, 240, 320 * 3 + 4), AviWriteResult::kWritten);
    }
    EXPECT_EQ(writer.frameIndex(), 5);
    EXPECT_EQ(writer.width(), 320);
    EXPECT_EQ(writer.height(), 240);
    EXPECT_GT(writer.bytesWritten(), 0);
    EXPECT_TRUE(writer.Close());
  }
  const auto avi = ReadAvi(file);
  ASSERT_TRUE(avi.has_value());
  EXPECT_EQ(avi->frames, 5);
  EXPECT_EQ(avi->width, 320);
  EXPECT_EQ(avi->height, 240);
  EXPECT_EQ(avi->codec, AV_CODEC_ID_MSVIDEO1);
  EXPECT_EQ(avi->fourcc, Fourcc("MSVC"));
  EXPECT_EQ(avi->timeBase.num * 7, avi->timeBase.den);
  ASSERT_EQ(avi->firstFrame.size(), 320u * 240u * 3u);
  // Video-1 keeps 5 bits a colour: red stays red.
  for (std::size_t offset : {std::size_t{0}, avi->firstFrame.size() / 2 + 3}) {
    EXPECT_LT(avi->firstFrame[offset + 0], 16);
    EXPECT_LT(avi->firstFrame[offset + 1], 16);
    EXPECT_GT(avi->firstFrame[offset + 2], 239);
  }
}

TEST(AviWriter, CreatesNoFileBeforeTheFirstFrame) {
  ScratchDir dir;
  const std::string file = dir.File("quiet.avi");
  {
    AviWriter writer(file, dir.File("quiet"));
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(AviWriter, SkipsFramesOfAnotherSizeAndStaysUsable) {
  ScratchDir dir;
  const std::string file = dir.File("mixed.avi");
  {
    AviWriter writer(file, dir.File("mixed"));
    const auto small = Solid(320, 240, 960, 10, 200, 10);
    const auto large = Solid(720, 480, 2160, 10, 200, 10);
    EXPECT_EQ(writer.WriteFrame(small.data(), 320, 240, 960), AviWriteResult::kWritten);
    EXPECT_EQ(writer.WriteFrame(large.data(), 720, 480, 2160), AviWriteResult::kSizeSkipped);
    EXPECT_EQ(writer.WriteFrame(small.data(), 320, 240, 900), AviWriteResult::kSizeSkipped);
    EXPECT_EQ(writer.WriteFrame(small.data(), 320, 240, 960), AviWriteResult::kWritten);
    EXPECT_TRUE(writer.usable());
    EXPECT_TRUE(writer.Close());
  }
  const auto avi = ReadAvi(file);
  ASSERT_TRUE(avi.has_value());
  EXPECT_EQ(avi->frames, 2);
  EXPECT_EQ(avi->width, 320);
}

TEST(AviWriter, AFileThatCannotBeCreatedMakesTheWriterIgnoreLaterFrames) {
  ScratchDir dir;
  AviWriter writer(dir.File("missing/capture.avi"), dir.File("missing/capture"));
  const auto pixels = Solid(320, 240, 960, 0, 0, 0);
  EXPECT_EQ(writer.WriteFrame(pixels.data(), 320, 240, 960), AviWriteResult::kOpenFailed);
  EXPECT_FALSE(writer.usable());
  EXPECT_EQ(writer.WriteFrame(pixels.data(), 320, 240, 960), AviWriteResult::kIgnored);
  EXPECT_EQ(writer.frameIndex(), 0);
}

TEST(AviWriter, AnUnknownEncoderFailsAtTheFirstFrame) {
  ScratchDir dir;
  AviWriter writer(dir.File("x.avi"), dir.File("x"));
  writer.SetEncoder("no-such-encoder");
  const auto pixels = Solid(320, 240, 960, 0, 0, 0);
  EXPECT_EQ(writer.WriteFrame(pixels.data(), 320, 240, 960), AviWriteResult::kOpenFailed);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.avi")));
}

// A device that accepts no byte stands in for a full disk: the failure shows within a few frames
// (once the output buffer is flushed) or when the file is closed, never as success.
TEST(AviWriter, AFullDiskIsReportedAndStopsTheWriter) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  AviWriter writer("/dev/full", "/dev/full");
  // Noise compresses badly, so the output buffer fills fast.
  std::vector<std::uint8_t> noise(720u * 576u * 3u);
  std::srand(7);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(std::rand());
  AviWriteResult result = AviWriteResult::kWritten;
  int written = 0;
  for (; written < 50 && result == AviWriteResult::kWritten; ++written) {
    result = writer.WriteFrame(noise.data(), 720, 576, 720 * 3);
  }
  EXPECT_TRUE(result == AviWriteResult::kWriteFailed || result == AviWriteResult::kOpenFailed)
      << static_cast<int>(result) << " after " << written;
  EXPECT_FALSE(writer.usable());
  EXPECT_EQ(writer.WriteFrame(noise.data(), 720, 576, 720 * 3), AviWriteResult::kIgnored);
  EXPECT_FALSE(writer.Close());
}

}  // namespace
}  // namespace tessaly::video
