#include "video/frame_header.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "frame_records.h"
#include "video/frame_decoder.h"

namespace tessaly::video {
namespace {

using testing::HeaderFields;
using testing::MakeHeader;

struct LengthCase {
  std::uint16_t word;
  int payloadLength;
  bool accepted;
};

class PayloadLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PayloadLengthTest, LengthWordGivesPayloadAndDecidesAcceptance) {
  const LengthCase c = GetParam();
  EXPECT_EQ(PayloadLengthFromWord(c.word), c.payloadLength);

  HeaderFields f;
  f.lengthWord = c.word;
  FrameDecoder decoder;
  EXPECT_EQ(decoder.ParseHeader(MakeHeader(f).data()), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(decoder.Note().payloadLength, c.payloadLength);
  }
}

INSTANTIATE_TEST_SUITE_P(Words, PayloadLengthTest,
                         ::testing::Values(LengthCase{0x0100, 992, true},  // S 2, R 0
                                           LengthCase{0x0101, 480, true},  // S 2, R 1
                                           LengthCase{0x0089, 0, true},    // empty payload
                                           LengthCase{0x4000, 65504, true},
                                           LengthCase{0x4011, 65056, true},
                                           LengthCase{0x4100, 66528, false},  // above 65,536
                                           LengthCase{0x0001, -544, false},
                                           LengthCase{0x0000, -32, false},
                                           LengthCase{0xFFFF, 261592, false}));

TEST(FrameHeaderTest, FieldsReadMostSignificantBitFirst) {
  // Byte 10 = 0xB8: odd field, channel 7.
  std::uint8_t b[16] = {0xAA, 0xAA, 0x01, 0x00, 0xFF, 0xC0, 0xFF, 0xC0,
                        0xFF, 0xFE, 0xB8, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  const FrameHeader h = ReadFrameHeader(b);
  EXPECT_TRUE(h.magicOk);
  EXPECT_EQ(h.year, 2127);  // bit 7 of byte 4 ignored
  EXPECT_EQ(h.month, 12);
  EXPECT_EQ(h.day, 31);
  EXPECT_EQ(h.hour, 31);
  EXPECT_EQ(h.minute, 63);
  EXPECT_EQ(h.second, 63);
  EXPECT_TRUE(h.eventA);
  EXPECT_TRUE(h.eventB);
  EXPECT_TRUE(h.eventC);
  EXPECT_TRUE(h.oddField);
  EXPECT_EQ(h.channel, 7);
  EXPECT_EQ(h.pictureMode, 7);
  EXPECT_EQ(h.resolutionCode, 3);

  // Every field read back from the writer's layout.
  HeaderFields f;
  f.year = 2031;
  f.month = 7;
  f.day = 19;
  f.hour = 22;
  f.minute = 58;
  f.second = 41;
  f.eventB = true;
  f.channel = 12;
  f.pictureMode = 3;
  f.resolutionCode = 2;
  const FrameHeader g = ReadFrameHeader(MakeHeader(f).data());
  EXPECT_EQ(g.year, 2031);
  EXPECT_EQ(g.month, 7);
  EXPECT_EQ(g.day, 19);
  EXPECT_EQ(g.hour, 22);
  EXPECT_EQ(g.minute, 58);
  EXPECT_EQ(g.second, 41);
  EXPECT_FALSE(g.eventA);
  EXPECT_TRUE(g.eventB);
  EXPECT_FALSE(g.oddField);
  EXPECT_EQ(g.channel, 12);
  EXPECT_EQ(g.pictureMode, 3);
  EXPECT_EQ(g.resolutionCode, 2);
}

TEST(FrameHeaderTest, MagicMustBeTwoAaBytes) {
  FrameDecoder decoder;
  for (const auto& [first, second] : {std::pair{0xAA, 0xAB}, {0xAB, 0xAA}, {0xFF, 0xAA}}) {
    std::vector<std::uint8_t> h = MakeHeader({});
    h[0] = static_cast<std::uint8_t>(first);
    h[1] = static_cast<std::uint8_t>(second);
    EXPECT_FALSE(decoder.ParseHeader(h.data())) << first << " " << second;
  }
  EXPECT_TRUE(decoder.ParseHeader(MakeHeader({}).data()));
}

TEST(FrameHeaderTest, ChannelCheckAgainstTheUnitsChannelCount) {
  struct Case {
    int channelCount;
    int channel;
    bool accepted;
  };
  const Case cases[] = {
      {8, 7, true}, {8, 8, false}, {9, 8, true}, {9, 9, false}, {4, 3, true},
      {4, 4, true}, {4, 5, false}, {1, 1, true}, {1, 2, false}, {16, 15, true},
  };
  std::atomic<int> channelCount{16};
  FrameDecoder decoder;
  decoder.ShareChannelCount(&channelCount);
  for (const Case& c : cases) {
    channelCount.store(c.channelCount);
    HeaderFields f;
    f.channel = c.channel;
    EXPECT_EQ(decoder.ParseHeader(MakeHeader(f).data()), c.accepted)
        << "count " << c.channelCount << " channel " << c.channel;
  }
}

TEST(FrameHeaderTest, WidthByResolutionCode) {
  EXPECT_EQ(WidthForResolution(0), 720);
  EXPECT_EQ(WidthForResolution(1), 640);
  EXPECT_EQ(WidthForResolution(2), 368);
  EXPECT_EQ(WidthForResolution(3), 320);
  EXPECT_EQ(WidthForResolution(4), -1);
}

}  // namespace
}  // namespace tessaly::video
