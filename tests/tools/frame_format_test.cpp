// Frame records as the simulator writes them: length words, header packing, the payload's
// word-half exchange, and the picture inside.
#include "tools/dvrsim/frame_format.h"

#include <turbojpeg.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tools/dvrsim/record_maker.h"

namespace tessaly::dvrsim {
namespace {

struct LengthCase {
  std::uint16_t word;
  int length;
};

TEST(LengthWord, DecodesTheReceiversExamples) {
  const LengthCase cases[] = {
      {0x0100, 992},   {0x0101, 480},   {0x0089, 0},    {0x4000, 65504},
      {0x4011, 65056}, {0x4100, 66528}, {0x0001, -544}, {0x4089, 65536},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PayloadLengthOf(c.word), c.length) << std::hex << c.word;
  }
}

TEST(LengthWord, EveryRepresentableLengthRoundTripsAndPicksRNonZero) {
  for (int length = 0; length <= kMaxPayloadBytes; length += 4) {
    const auto word = LengthWordFor(length);
    if (word) {
      ASSERT_EQ(PayloadLengthOf(*word), length);
    }
    const int padded = RepresentableLength(length);
    ASSERT_GE(padded, length);
    ASSERT_LE(padded - length, 4) << length;  // at most one step of padding
    ASSERT_NE(*LengthWordFor(padded) & 0x7F, 0);
  }
  EXPECT_FALSE(LengthWordFor(2).has_value());
  EXPECT_EQ(RepresentableLength(kMaxPayloadBytes + 1), -1);
}

TEST(Header, PacksFieldsMostSignificantBitFirst) {
  HeaderFields f;
  f.time = {2008, 5, 27, 10, 15, 33};
  f.eventA = true;
  f.eventC = true;
  f.oddField = true;
  f.channel = 7;
  f.pictureMode = 3;
  f.resolutionCode = 2;
  f.lengthWord = 0x1234;
  const auto h = PackHeader(f);
  const std::array<std::uint8_t, 16> expected = {
      0xAA,
      0xAA,
      0x12,
      0x34,
      8,                               // year - 2000
      0x50,                            // month in bits 7..4
      (27 << 3) | (10 >> 2),           // day, hour bits 4..2
      (10 & 3) << 6,                   // hour bits 1..0
      (15 << 2) | (33 >> 4),           // minute, second bits 5..4
      ((33 & 15) << 4) | 0x08 | 0x02,  // second bits 3..0, flags A and C
      0xB8,                            // odd field, channel 7
      0,
      3 << 3,
      0,
      2 << 6,
      0};
  EXPECT_EQ(h, expected);
  f.time.year = 2127;
  EXPECT_EQ(PackHeader(f)[4], 0x7F);
}

TEST(Payload, ExchangesHalvesOfWholeWordsOnly) {
  std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ExchangeWordHalves(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 4, 1, 2, 7, 8, 5, 6, 9, 10}));
}

struct PictureCase {
  int resolutionCode;
  VideoStandard standard;
  int width;
  int height;
};

class RecordPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(RecordPicture, IsABaselineJpegOfExactlyTheHeadersSizePaddedToL) {
  const auto& c = GetParam();
  const auto record = MakeRecord(5, c.resolutionCode, c.standard, {2026, 12, 24, 1, 2, 3});
  ASSERT_GT(record.size(), 32u);
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + 16),
            std::vector<std::uint8_t>(16, 0xFF));
  const int length = PayloadLengthOf(static_cast<std::uint16_t>((record[18] << 8) | record[19]));
  ASSERT_EQ(record.size(), 32u + static_cast<std::size_t>(length));
  EXPECT_EQ(record[30] >> 6, c.resolutionCode);
  EXPECT_EQ((record[26] >> 3) & 0x0F, 5);

  std::vector<std::uint8_t> payload(record.begin() + 32, record.end());
  ExchangeWordHalves(payload);
  ASSERT_EQ(payload[0], 0xFF);
  ASSERT_EQ(payload[1], 0xD8);
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  ASSERT_EQ(tjDecompressHeader3(tj, payload.data(), payload.size(), &width, &height, &subsampling,
                                &colourspace),
            0);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
  EXPECT_EQ(
      tjDecompress2(tj, payload.data(), payload.size(), rgb.data(), width, 0, height, TJPF_RGB, 0),
      0)
      << tjGetErrorStr2(tj);
  tjDestroy(tj);
  // The picture ends with EOI and the padding after it is zeros: nothing the receiver could
  // take for a marker or for its damage guard's 0xCC.
  const auto last = std::find_if(payload.rbegin(), payload.rend(), [](auto b) { return b != 0; });
  ASSERT_NE(last, payload.rend());
  EXPECT_EQ(*last, 0xD9);
  EXPECT_EQ(*(last + 1), 0xFF);
  EXPECT_GE(last - payload.rbegin(), 3);
  EXPECT_LT(last - payload.rbegin(), 3 + 4 + 4);  // the margin, word alignment and one step
  // After the exchange the record does not end in 0xFF, which would lengthen the next marker.
  EXPECT_NE(record.back(), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, RecordPicture,
                         ::testing::Values(PictureCase{0, VideoStandard::kNtsc, 720, 240},
                                           PictureCase{1, VideoStandard::kNtsc, 640, 240},
                                           PictureCase{2, VideoStandard::kPal, 368, 288},
                                           PictureCase{3, VideoStandard::kPal, 320, 288}));

}  // namespace
}  // namespace tessaly::dvrsim
