// The export engine against ffprobe, the tool an examiner checks a file with: each format's codec,
// FourCC, size, rate and one frame per record of the channel; the lossless copy's pictures decode
// to exactly the pixels of the decoded records; and the failures that leave nothing behind.
#include "media/export/dvr_export.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "../video/avi_readback.h"
#include "../video/ffprobe_query.h"
#include "../video/frame_records.h"
#include "../video/render_fixtures.h"
#include "export_fixture.h"
#include "video/frame_decoder.h"

namespace tessaly::media {
namespace {

using testing::FixtureRecord;
using testing::kChannel;
using testing::kHeight;
using testing::kWidth;
using testing::MakeRecords;
using testing::ReadBytes;
using testing::WriteDvr;
using video::testing::HaveFfprobe;
using video::testing::ProbeVideo;
using video::testing::ScratchDir;

class DvrExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video::testing::EnsureGuiApp();
    records_ = MakeRecords();
    // Two files: the first two seconds, then the third.
    std::vector<FixtureRecord> first;
    std::vector<FixtureRecord> second;
    for (const FixtureRecord& r : records_) (r.second < 2 ? first : second).push_back(r);
    inputs_ = {dir_.File("20261224_101500.dvr"), dir_.File("20261224_101502.dvr")};
    WriteDvr(inputs_[0], first);
    WriteDvr(inputs_[1], second);
    for (const FixtureRecord& r : records_) {
      if (r.channel == kChannel) channelRecords_.push_back(&r);
    }
  }

  ExportRequest Request(ExportFormat format, const std::string& output) const {
    ExportRequest request;
    request.inputs = inputs_;
    request.channel = kChannel;
    request.format = format;
    request.output = output;
    return request;
  }

  ScratchDir dir_;
  std::vector<FixtureRecord> records_;
  std::vector<const FixtureRecord*> channelRecords_;
  std::vector<std::string> inputs_;
};

// The AVI export is the window's: Video-1 ("MSVC") by default, half the AVI_frame rate, the
// window's size for a 720-wide NTSC source, a file per 600,000,000 bytes (here a smaller limit),
// one key frame per record.
TEST_F(DvrExportTest, AviAsTheWindowExportsIt) {
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  struct Case {
    const char* name;
    std::string encoder;
    bool fullSize;
    std::int64_t rolloverBytes;
    const char* codec;
    const char* tag;
    int height;
  };
  const Case cases[] = {
      {"default", "", false, video::kAviRolloverBytes, "msvideo1", "MSVC", 240},
      {"full size, mjpeg", "mjpeg", true, video::kAviRolloverBytes, "mjpeg", "MJPG", 480},
      {"rolled over", "", false, 1, "msvideo1", "MSVC", 240},
  };
  for (const Case& c : cases) {
    ExportRequest request = Request(ExportFormat::kAvi, dir_.File(std::string("avi ") + c.name));
    request.encoder = c.encoder;
    request.settings.frame = 15;
    request.settings.fullSize = c.fullSize;
    request.settings.rolloverBytes = c.rolloverBytes;
    const ExportResult result = ExportRecords(request);
    ASSERT_EQ(result.status, ExportStatus::kDone) << c.name << ": " << result.message;
    ASSERT_FALSE(result.outputs.empty()) << c.name;
    EXPECT_EQ(result.outputs.front(), request.output + "_CH-03-0000.avi") << c.name;
    EXPECT_EQ(result.records, static_cast<std::int64_t>(channelRecords_.size())) << c.name;
    // Rolled over after every frame: one file per record.
    if (c.rolloverBytes == 1) {
      EXPECT_EQ(result.outputs.size(), channelRecords_.size());
    }

    std::size_t packets = 0;
    for (const std::string& file : result.outputs) {
      const auto probed = ProbeVideo(file);
      ASSERT_TRUE(probed.has_value()) << file;
      EXPECT_EQ(probed->formatName, "avi");
      EXPECT_EQ(probed->stream.at("codec_name"), c.codec) << c.name;
      EXPECT_EQ(probed->stream.at("codec_tag_string"), c.tag) << c.name;
      EXPECT_EQ(probed->stream.at("width"), "720") << c.name;
      EXPECT_EQ(probed->stream.at("height"), std::to_string(c.height)) << c.name;
      EXPECT_EQ(probed->stream.at("r_frame_rate"), "7/1") << c.name;
      for (const auto& packet : probed->packets) {
        EXPECT_EQ(packet.flags.substr(0, 1), "K");
      }
      packets += probed->packets.size();
    }
    EXPECT_EQ(packets, channelRecords_.size()) << c.name;
  }
}

// MP4: H.264 at the records' own times (four records in a second are a quarter second apart),
// 4:2:0, the index in front of the frames.
TEST_F(DvrExportTest, Mp4AtTheRecordsTimesWithTheIndexInFront) {
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const ExportRequest request = Request(ExportFormat::kMp4, dir_.File("clip.mp4"));
  const ExportResult result = ExportRecords(request);
  ASSERT_EQ(result.status, ExportStatus::kDone) << result.message;
  ASSERT_EQ(result.outputs, std::vector<std::string>{request.output});
  EXPECT_FALSE(std::filesystem::exists(request.output + ".part"));
  const auto probed = ProbeVideo(request.output);
  ASSERT_TRUE(probed.has_value());
  EXPECT_NE(probed->formatName.find("mp4"), std::string::npos);
  EXPECT_EQ(probed->stream.at("codec_name"), "h264");
  EXPECT_EQ(probed->stream.at("width"), "720");
  EXPECT_EQ(probed->stream.at("height"), "240");
  ASSERT_EQ(probed->packets.size(), channelRecords_.size());
  for (std::size_t i = 0; i < probed->packets.size(); ++i) {
    const double expected = static_cast<double>(i / 4) + 0.25 * static_cast<double>(i % 4);
    EXPECT_NEAR(std::stod(probed->packets[i].ptsTime), expected, 0.002) << i;
  }
  const std::vector<std::uint8_t> bytes = ReadBytes(request.output);
  const std::string text(bytes.begin(), bytes.end());
  const auto moov = text.find("moov");
  const auto mdat = text.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
}

// The records' pictures decoded as the window decodes them: cropped, bottom-up BGR rows.
class CropCollector final : public video::FrameTarget {
 public:
  int TargetPane(int, int) override { return 0; }
  bool WatermarkOn() const override { return false; }
  video::PaneAdjust Adjust(int) const override { return {}; }
  void Present(int, const video::FrameInfo&, const std::uint8_t* pixels, int width, int height,
               int strideBytes) override {
    std::vector<std::uint8_t> picture;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * strideBytes;
      picture.insert(picture.end(), row, row + static_cast<std::ptrdiff_t>(width) * 3);
    }
    pictures.push_back(std::move(picture));
  }
  std::vector<std::vector<std::uint8_t>> pictures;
};

// A JPEG decoded and cropped the same way.
std::vector<std::uint8_t> DecodeAndCrop(const std::uint8_t* jpeg, std::size_t length) {
  std::vector<std::uint8_t> full(static_cast<std::size_t>(kWidth) * kHeight * 3);
  tjhandle handle = tjInitDecompress();
  const int rc = tjDecompress2(handle, jpeg, static_cast<unsigned long>(length), full.data(),
                               kWidth, kWidth * 3, kHeight, TJPF_BGR, TJFLAG_BOTTOMUP);
  tjDestroy(handle);
  if (rc != 0) return {};
  std::vector<std::uint8_t> picture;
  const int border = video::kCropBorder;
  for (int y = border; y < kHeight - border; ++y) {
    const std::uint8_t* row = full.data() + (static_cast<std::size_t>(y) * kWidth + border) * 3;
    picture.insert(picture.end(), row, row + static_cast<std::size_t>(kWidth - 2 * border) * 3);
  }
  return picture;
}

// The packets of the first video stream, with their times in milliseconds.
std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> Packets(const std::string& path) {
  std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> packets;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return packets;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ctx, pkt) >= 0) {
    const AVRational tb = ctx->streams[pkt->stream_index]->time_base;
    packets.emplace_back(std::vector<std::uint8_t>(pkt->data, pkt->data + pkt->size),
                         av_rescale_q(pkt->pts, tb, AVRational{1, 1000}));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  return packets;
}

// The evidence copy: each record's own JPEG, unscrambled, byte for byte, at its time; decoded,
// every frame is exactly the picture the window decodes from the record.
TEST_F(DvrExportTest, MatroskaKeepsEveryRecordsOwnPicture) {
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const ExportRequest request = Request(ExportFormat::kMkvMjpeg, dir_.File("evidence.mkv"));
  const ExportResult result = ExportRecords(request);
  ASSERT_EQ(result.status, ExportStatus::kDone) << result.message;
  const auto probed = ProbeVideo(request.output);
  ASSERT_TRUE(probed.has_value());
  EXPECT_NE(probed->formatName.find("matroska"), std::string::npos);
  EXPECT_EQ(probed->stream.at("codec_name"), "mjpeg");
  EXPECT_EQ(probed->stream.at("width"), "720");
  EXPECT_EQ(probed->stream.at("height"), "240");
  ASSERT_EQ(probed->packets.size(), channelRecords_.size());

  CropCollector collector;
  video::FrameDecoder decoder(video::VideoStandard::kNtsc, &collector);
  for (const FixtureRecord* r : channelRecords_) {
    ASSERT_TRUE(decoder.ParseHeader(r->block.data()));
    decoder.DisplayFrame(r->block.data(), r->block.size());
  }
  ASSERT_EQ(collector.pictures.size(), channelRecords_.size());

  const auto packets = Packets(request.output);
  ASSERT_EQ(packets.size(), channelRecords_.size());
  for (std::size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].first, channelRecords_[i]->jpeg) << i;
    EXPECT_EQ(packets[i].second, static_cast<std::int64_t>(i / 4 * 1000 + i % 4 * 250)) << i;
    const std::vector<std::uint8_t> pixels =
        DecodeAndCrop(packets[i].first.data(), packets[i].first.size());
    EXPECT_TRUE(pixels == collector.pictures[i]) << "frame " << i << " differs";
  }
  EXPECT_EQ(result.first.file, inputs_[0]);
  EXPECT_EQ(result.first.timeText, "2026/12/24 10:15:00");
  EXPECT_EQ(result.last.file, inputs_[1]);
  EXPECT_EQ(result.last.timeText, "2026/12/24 10:15:02");
}

// A time range keeps the records of its seconds, both ends included, in every format.
TEST_F(DvrExportTest, TimeRangeSelectsTheRecordsOfItsSeconds) {
  for (const ExportFormat format : {ExportFormat::kAvi, ExportFormat::kMkvMjpeg}) {
    ExportRequest request =
        Request(format, dir_.File(format == ExportFormat::kAvi ? "r" : "r.mkv"));
    request.fromTime = NormalizeRecordTime("2026-12-24 10:15:01");
    request.toTime = NormalizeRecordTime("2026-12-24T10:15:02");
    const ExportResult result = ExportRecords(request);
    ASSERT_EQ(result.status, ExportStatus::kDone) << result.message;
    EXPECT_EQ(result.records, 8);
    EXPECT_EQ(result.first.timeText, "2026/12/24 10:15:01");
    const auto contents = video::testing::ReadAvi(result.outputs.front());
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->frames, 8);
  }
  EXPECT_EQ(NormalizeRecordTime("2026/12/24 10:15"), "");
  EXPECT_EQ(NormalizeRecordTime("2026/13/24 10:15:00"), "");
}

// Each failure has its own status and message, and leaves no output behind.
TEST_F(DvrExportTest, FailuresSayWhyAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    ExportFormat format;
    int channel;
    std::string encoder;
    bool missingInput;
    std::string output;
    ExportStatus status;
  };
  const std::string missingFolder = dir_.File("missing/out");
  const Case cases[] = {
      {"channel without records", ExportFormat::kAvi, 5, "", false, dir_.File("a"),
       ExportStatus::kNoRecords},
      {"unknown codec", ExportFormat::kAvi, kChannel, "nosuchcodec", false, dir_.File("b"),
       ExportStatus::kUnknownCodec},
      {"unwritable avi", ExportFormat::kAvi, kChannel, "", false, missingFolder,
       ExportStatus::kOutputFailed},
      {"unwritable mp4", ExportFormat::kMp4, kChannel, "", false, missingFolder + ".mp4",
       ExportStatus::kOutputFailed},
      {"unwritable mkv", ExportFormat::kMkvMjpeg, kChannel, "", false, missingFolder + ".mkv",
       ExportStatus::kOutputFailed},
      {"missing input", ExportFormat::kMkvMjpeg, kChannel, "", true, dir_.File("c.mkv"),
       ExportStatus::kInputFailed},
  };
  for (const Case& c : cases) {
    ExportRequest request = Request(c.format, c.output);
    request.channel = c.channel;
    request.encoder = c.encoder;
    if (c.missingInput) request.inputs.push_back(dir_.File("nowhere.dvr"));
    const auto before = std::distance(std::filesystem::directory_iterator(dir_.path()),
                                      std::filesystem::directory_iterator());
    const ExportResult result = ExportRecords(request);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_FALSE(result.message.empty()) << c.name;
    EXPECT_TRUE(result.outputs.empty()) << c.name;
    const auto after = std::distance(std::filesystem::directory_iterator(dir_.path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(after, before) << c.name;
  }
}

// Progress counts the channel's records up to all of them, at 100 percent at the end.
TEST_F(DvrExportTest, ProgressCountsUpToEveryRecord) {
  ExportRequest request = Request(ExportFormat::kMkvMjpeg, dir_.File("p.mkv"));
  std::vector<ExportProgress> seen;
  request.progress = [&](const ExportProgress& p) { seen.push_back(p); };
  ASSERT_EQ(ExportRecords(request).status, ExportStatus::kDone);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].records, seen[i - 1].records);
  }
  EXPECT_EQ(seen.back().records, static_cast<std::int64_t>(channelRecords_.size()));
  EXPECT_EQ(seen.back().totalRecords, static_cast<std::int64_t>(channelRecords_.size()));
  EXPECT_DOUBLE_EQ(seen.back().percent, 100.0);
  EXPECT_GE(seen.back().megabytesPerSecond, 0.0);
}

}  // namespace
}  // namespace tessaly::media
