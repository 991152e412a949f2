#include "video/avi/encoder_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tessaly::video {
namespace {

constexpr std::uint32_t Tag(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

TEST(EncoderList, HoldsMicrosoftVideo1WithItsAviHandler) {
  const std::vector<EncoderInfo>& list = AviEncoders();
  const int pos = FindEncoder(list, "msvideo1");
  ASSERT_GE(pos, 0) << "Debian's libavcodec always builds the Microsoft Video 1 encoder";
  const EncoderInfo& msvc = list[static_cast<std::size_t>(pos)];
  EXPECT_EQ(msvc.description, "Microsoft Video-1");
  // The AVI stream handler is the bytes 4D 53 56 43 in file order.
  EXPECT_EQ(msvc.fourcc, Tag('M', 'S', 'V', 'C'));
  EXPECT_EQ(FourccText(msvc.fourcc), "MSVC");
}

// Every entry must be something an AVI export can really write: a software video encoder the
// AVI muxer carries. Audio encoders, hardware encoders and other containers' codecs stay out.
TEST(EncoderList, OnlyAviCapableSoftwareVideoEncoders) {
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  ASSERT_NE(avi, nullptr);
  const std::vector<EncoderInfo>& list = AviEncoders();
  ASSERT_FALSE(list.empty());
  for (const EncoderInfo& info : list) {
    SCOPED_TRACE(info.name);
    const AVCodec* codec = avcodec_find_encoder_by_name(info.name.c_str());
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(codec->capabilities & AV_CODEC_CAP_HARDWARE, 0);
    EXPECT_EQ(avcodec_get_hw_config(codec, 0), nullptr);
    EXPECT_EQ(avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL), 1);
    EXPECT_FALSE(info.description.empty());
  }
  // Names are unique, so a stored name finds exactly one position.
  std::vector<std::string> names;
  for (const EncoderInfo& info : list) names.push_back(info.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// The trial opening is what filters: a picture size that no encoder accepts leaves nothing,
// and one that some encoders refuse (H.261 takes only its two fixed sizes) drops exactly those.
TEST(EncoderList, PictureSizeDecidesWhichEncodersOpen) {
  EXPECT_TRUE(EnumerateAviEncoders(0, 0).empty());
  EXPECT_TRUE(EnumerateAviEncoders(-320, 240).empty());

  const std::vector<EncoderInfo> cif = EnumerateAviEncoders(352, 288);
  const std::vector<EncoderInfo>& test = AviEncoders();
  if (avcodec_find_encoder_by_name("h261") != nullptr) {
    EXPECT_GE(FindEncoder(cif, "h261"), 0);
    EXPECT_EQ(FindEncoder(test, "h261"), -1);
  }
  EXPECT_GE(FindEncoder(cif, "msvideo1"), 0);
}

TEST(EncoderList, EnumeratesOnceAndAgreesWithAFreshScan) {
  StartAviEncoderScan();
  StartAviEncoderScan();
  const std::vector<EncoderInfo>* fromThread = nullptr;
  std::thread t([&] { fromThread = &AviEncoders(); });
  const std::vector<EncoderInfo>* here = &AviEncoders();
  t.join();
  EXPECT_EQ(here, fromThread);

  const std::vector<EncoderInfo> fresh = EnumerateAviEncoders();
  ASSERT_EQ(fresh.size(), here->size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(fresh[i].name, (*here)[i].name);
    EXPECT_EQ(fresh[i].fourcc, (*here)[i].fourcc);
  }
}

TEST(EncoderList, LookupAndFourccText) {
  const std::vector<EncoderInfo> list = {{"a", "A", Tag('M', 'S', 'V', 'C')}, {"b", "B", 0}};
  EXPECT_EQ(FindEncoder(list, "a"), 0);
  EXPECT_EQ(FindEncoder(list, "b"), 1);
  EXPECT_EQ(FindEncoder(list, "B"), -1);
  EXPECT_EQ(FindEncoder(list, ""), -1);
  EXPECT_EQ(FindEncoder({}, "a"), -1);

  const struct {
    std::uint32_t fourcc;
    const char* text;
  } cases[] = {
      {Tag('M', 'S', 'V', 'C'), "MSVC"},
      {Tag('D', 'I', 'B', ' '), "DIB "},
      {0, "...."},
      {Tag('x', '\x01', 'y', '\xff'), "x.y."},
  };
  for (const auto& c : cases) EXPECT_EQ(FourccText(c.fourcc), c.text);
}

// A stored choice names its encoder by identity; whatever else a profile holds, and wherever
// this machine's list puts it, the choice falls back to Microsoft Video-1.
TEST(EncoderList, StoredChoiceIsFoundByIdentityElseVideo1) {
  const std::vector<EncoderInfo>& installed = AviEncoders();
  const int msvc = FindEncoder(installed, "msvideo1");
  const int mjpeg = FindEncoder(installed, "mjpeg");
  ASSERT_GE(msvc, 0);
  ASSERT_GE(mjpeg, 0);
  EXPECT_EQ(EncoderIdentity(installed[static_cast<std::size_t>(msvc)]), "msvideo1 MSVC");
  const struct {
    const char* stored;
    int expected;
  } cases[] = {
      {"", msvc},
      {"Stale Codec", msvc},
      {"msvideo1 MSVC", msvc},
      {"mjpeg MJPG", mjpeg},
      {"mjpeg", mjpeg},
      {"MJPEG (Motion JPEG)", mjpeg},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChosenEncoderIndex(installed, c.stored), c.expected) << c.stored;

  // Without Video-1 the first entry, without any encoder none.
  const std::vector<EncoderInfo> other = {{"x", "X", 0}, {"y", "Y", 0}};
  EXPECT_EQ(ChosenEncoderIndex(other, ""), 0);
  EXPECT_EQ(ChosenEncoderIndex(other, "y ...."), 1);
  EXPECT_EQ(ChosenEncoderIndex({}, "msvideo1 MSVC"), -1);
}

}  // namespace
}  // namespace tessaly::video
