#include "video/avi/avi_writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "avi_readback.h"
#include "ffprobe_query.h"
#include "video/avi/encoder_list.h"

namespace tessaly::video {
namespace {

using testing::Fourcc;
using testing::ProbeVideo;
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

// Noise compresses badly: frames of a predictable, large size.
std::vector<std::uint8_t> Noise(int width, int height, unsigned seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  std::srand(seed);
  for (auto& byte : pixels) byte = static_cast<std::uint8_t>(std::rand());
  return pixels;
}

// Every encoder the settings dialog offers writes files whose every sample is indexed as a key
// frame, as ffprobe reads the index.
TEST(AviWriter, EveryListedEncoderIndexesEveryFrameAsAKeyFrame) {
  if (!testing::HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  ScratchDir dir;
  const std::vector<EncoderInfo>& encoders = AviEncoders();
  ASSERT_GE(FindEncoder(encoders, "msvideo1"), 0);
  constexpr int kFrames = 4;
  for (const EncoderInfo& encoder : encoders) {
    const std::string file = dir.File(encoder.name + ".avi");
    {
      AviWriter writer(file, file);
      writer.SetEncoder(encoder.name);
      writer.SetFrameRate(15);
      for (int i = 0; i < kFrames; ++i) {
        // Pictures that change a little, where a delta frame would pay.
        auto pixels = Solid(320, 240, 320 * 3, 40, 80, 120);
        pixels[static_cast<std::size_t>(i) * 3] = 255;
        ASSERT_EQ(writer.WriteFrame(pixels.data(), 320, 240, 320 * 3), AviWriteResult::kWritten)
            << encoder.name;
      }
      ASSERT_TRUE(writer.Close()) << encoder.name;
    }
    const auto probed = ProbeVideo(file);
    ASSERT_TRUE(probed.has_value()) << encoder.name;
    ASSERT_EQ(probed->packets.size(), static_cast<std::size_t>(kFrames)) << encoder.name;
    for (const auto& packet : probed->packets) {
      EXPECT_EQ(packet.flags.substr(0, 1), "K") << encoder.name;
    }
  }
}

// Exports are camera footage: only their owner may read them, and a stricter umask wins.
TEST(AviWriter, FilesAreCreatedOwnerOnly) {
  ScratchDir dir;
  const auto grey = Solid(320, 240, 320 * 3, 128, 128, 128);
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case c : {Case{022, 0600}, Case{077, 0600}, Case{0277, 0400}}) {
    const std::string file = dir.File("mode_" + std::to_string(c.umask) + ".avi");
    const mode_t previous = ::umask(c.umask);
    AviWriter writer(file, file);
    const AviWriteResult result = writer.WriteFrame(grey.data(), 320, 240, 320 * 3);
    ::umask(previous);
    ASSERT_EQ(result, AviWriteResult::kWritten);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.umask;
  }
}

// A small tmpfs is a real full disk.  Needs the right to mount; skipped without it.
class SmallDisk {
 public:
  SmallDisk(const ScratchDir& dir, const char* size) : path_(dir.File("disk")) {
    std::filesystem::create_directory(path_);
    const std::string options = std::string("size=") + size;
    mounted_ =
        ::mount("tessaly-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A disk that fills during the export: the frame that does not fit is refused whole, the writer
// stops and says so, and the file ends complete, its index covering every frame before.
TEST(AviWriter, AFullDiskLeavesAWholeIndexedFileOfTheFramesBefore) {
  if (!testing::HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  ScratchDir dir;
  SmallDisk disk(dir, "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string file = disk.File("capture_CH-01-0000.avi");
  AviWriter writer(file, file);
  writer.SetEncoder("rawvideo");
  AviWriteResult result = AviWriteResult::kWritten;
  int written = 0;
  const auto noise = Noise(320, 240, 11);
  while (result == AviWriteResult::kWritten && written < 1000) {
    result = writer.WriteFrame(noise.data(), 320, 240, 320 * 3);
    if (result == AviWriteResult::kWritten) ++written;
  }
  ASSERT_EQ(result, AviWriteResult::kWriteFailed);
  ASSERT_GT(written, 0);
  EXPECT_FALSE(writer.Close());

  const auto probed = ProbeVideo(file);
  ASSERT_TRUE(probed.has_value());
  EXPECT_EQ(probed->packets.size(), static_cast<std::size_t>(written));
  // The frame count in the header is patched at the close: the file was completed.
  EXPECT_EQ(probed->stream.at("nb_frames"), std::to_string(written));
  const auto avi = ReadAvi(file);
  ASSERT_TRUE(avi.has_value());
  EXPECT_EQ(avi->frames, written);
}

// A disk too full for the first frame leaves no file at all, not an empty one.
TEST(AviWriter, AFullDiskBeforeTheFirstFrameLeavesNoFile) {
  ScratchDir dir;
  SmallDisk disk(dir, "64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string file = disk.File("capture_CH-01-0000.avi");
  {
    AviWriter writer(file, file);
    writer.SetEncoder("rawvideo");
    const auto noise = Noise(720, 576, 5);
    const AviWriteResult result = writer.WriteFrame(noise.data(), 720, 576, 720 * 3);
    EXPECT_TRUE(result == AviWriteResult::kWriteFailed || result == AviWriteResult::kOpenFailed)
        << static_cast<int>(result);
    EXPECT_FALSE(writer.Close());
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace tessaly::video
