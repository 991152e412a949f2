// PTZ, preset and DVR recording requests: the exact request bytes, and nothing sent without a
// PTZ channel.
#include "link/remote_control.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/command_packet.h"

namespace tessaly::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what each request would put on the wire.
struct Wire {
  std::vector<Bytes> sent;
  int channel = 0;
  RemoteControl control{[this](std::uint32_t g, std::uint32_t c, std::uint32_t v, std::uint32_t f) {
                          const CommandPacket p = BuildControlRequest(g, c, v, f);
                          sent.emplace_back(p.bytes.begin(),
                                            p.bytes.begin() + static_cast<long>(p.length));
                          return static_cast<int>(p.length);
                        },
                        [this] { return channel; }};
};

// Kind, group and code (bytes 2-4), then the four argument bytes 12-15.
void ExpectRequest(const Bytes& r, std::uint8_t code, std::array<std::uint8_t, 4> args) {
  ASSERT_GE(r.size(), 16U);
  EXPECT_EQ(r[2], 1);
  EXPECT_EQ(r[3], 1);
  EXPECT_EQ(r[4], code);
  EXPECT_EQ((std::array<std::uint8_t, 4>{r[12], r[13], r[14], r[15]}), args);
}

struct MoveCase {
  PtzAction action;
  std::uint8_t code;
};

class PtzMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PtzMoveTest, SendsItsCodeWithTheChannelAndNothingWithoutOne) {
  Wire wire;
  EXPECT_EQ(wire.control.Move(GetParam().action), PtzResult::kNoChannel);
  EXPECT_TRUE(wire.sent.empty());

  wire.channel = 3;
  EXPECT_EQ(wire.control.Move(GetParam().action), PtzResult::kSent);
  ASSERT_EQ(wire.sent.size(), 1U);
  ExpectRequest(wire.sent[0], GetParam().code, {3, 0, 3, 0});
}

INSTANTIATE_TEST_SUITE_P(
    AllMoves, PtzMoveTest,
    ::testing::Values(MoveCase{PtzAction::kUp, 45}, MoveCase{PtzAction::kDown, 49},
                      MoveCase{PtzAction::kLeft, 53}, MoveCase{PtzAction::kRight, 57},
                      MoveCase{PtzAction::kZoomIn, 61}, MoveCase{PtzAction::kZoomOut, 65},
                      MoveCase{PtzAction::kAutoPan, 69}));

TEST(PresetTest, CarriesTheNumberAboveTheChannel) {
  struct Case {
    int channel, preset;
    std::array<std::uint8_t, 4> args;
  };
  const Case cases[] = {{2, 16, {0x02, 0x10, 0x02, 0x00}},
                        {1, 1, {0x01, 0x01, 0x01, 0x00}},
                        {16, 8, {0x10, 0x08, 0x10, 0x00}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    Wire wire;
    wire.channel = c.channel;
    EXPECT_EQ(wire.control.Preset(c.preset), PtzResult::kSent);
    ASSERT_EQ(wire.sent.size(), 1U);
    ExpectRequest(wire.sent[0], 73, c.args);
  }
}

TEST(PresetTest, NothingWithoutAChannelOrOutsideOneToSixteen) {
  Wire wire;
  for (int preset = 1; preset <= kPresetCount; ++preset) {
    EXPECT_EQ(wire.control.Preset(preset), PtzResult::kNoChannel);
  }
  wire.channel = 1;
  EXPECT_EQ(wire.control.Preset(0), PtzResult::kInvalid);
  EXPECT_EQ(wire.control.Preset(17), PtzResult::kInvalid);
  EXPECT_TRUE(wire.sent.empty());
}

TEST(DvrRecordingTest, StartAndStopNeedNoPtzChannel) {
  Wire wire;
  EXPECT_GT(wire.control.RecStart(), 0);
  EXPECT_GT(wire.control.RecStop(), 0);
  ASSERT_EQ(wire.sent.size(), 2U);
  ExpectRequest(wire.sent[0], 17, {0, 0, 0, 0});
  ExpectRequest(wire.sent[1], 21, {0, 0, 0, 0});
}

TEST(PtzChannelListTest, NoneFirstThenOneToTheChannelCount) {
  EXPECT_EQ(PtzChannelEntries(4, "Pause"), (std::vector<std::string>{"Pause", "1", "2", "3", "4"}));
  EXPECT_EQ(PtzChannelEntries(16, "-").size(), 17U);
  EXPECT_EQ(PtzChannelEntries(16, "-").back(), "16");
  EXPECT_EQ(PtzChannelEntries(1, "-"), (std::vector<std::string>{"-", "1"}));
}

TEST(PtzChannelListTest, PictureForEachChannelAndNoneOutsideTheRange) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {16, 16}, {17, 0}, {-1, 0}};
  for (const auto& [channel, picture] : cases) EXPECT_EQ(PtzPictureIndex(channel), picture);
}

}  // namespace
}  // namespace tessaly::link
