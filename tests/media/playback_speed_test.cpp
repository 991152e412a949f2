#include "media/playback_speed.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaly::media {
namespace {

TEST(PlaybackSpeedTest, FileStepPausesUpToTenAndSkipsAbove) {
  struct Case {
    int speed;
    int channels;
    int pauseMs;
    int extraSkip;
  };
  const std::vector<Case> cases = {
      {6, 16, 40, 0}, {10, 16, 0, 0},  {0, 16, 100, 0}, {0, 1, 800, 0},  {6, 1, 740, 0},
      {6, 4, 540, 0}, {6, 8, 340, 0},  {6, 9, 340, 0},  {6, 2, 40, 0},   {11, 16, 0, 2},
      {15, 1, 0, 10}, {20, 16, 0, 20}, {-3, 1, 800, 0}, {99, 16, 0, 20},
  };
  for (const Case& c : cases) {
    const PlaybackStep step = FilePlaybackStep(c.speed, c.channels);
    EXPECT_EQ(step.pauseMs, c.pauseMs) << "speed " << c.speed << " channels " << c.channels;
    EXPECT_EQ(step.extraSkip, c.extraSkip) << "speed " << c.speed << " channels " << c.channels;
  }
}

TEST(PlaybackSpeedTest, LivePauseShrinksToNothingAtTwenty) {
  const std::vector<std::pair<int, int>> cases = {{0, 200}, {1, 190}, {10, 100}, {19, 10},
                                                  {20, 0},  {25, 0},  {-1, 200}};
  for (const auto& [speed, ms] : cases) EXPECT_EQ(LivePauseMs(speed), ms) << "liveSpeed " << speed;
}

TEST(PlaybackSpeedTest, RemoteStepsStopAtTheirEndsButStillReportTheValueToSend) {
  RemoteSpeed remote;
  EXPECT_EQ(remote.Value(), kDefaultRemoteSpeed);
  std::vector<int> sent;
  for (int i = 0; i < 7; ++i) sent.push_back(remote.Backward());
  EXPECT_EQ(sent, (std::vector<int>{4, 3, 2, 1, 0, 0, 0}));
  sent.clear();
  for (int i = 0; i < 11; ++i) sent.push_back(remote.Forward());
  EXPECT_EQ(sent, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}));
  remote.Reset();
  EXPECT_EQ(remote.Value(), 5);
}

TEST(PlaybackSpeedTest, EachRemoteSpeedHasItsIndicatorPicture) {
  std::vector<int> pictures;
  for (int s = -1; s <= 10; ++s) pictures.push_back(RemoteSpeedPicture(s));
  EXPECT_EQ(pictures, (std::vector<int>{-1, 415, 419, 418, 417, 416, 421, 422, 423, 424, 420, -1}));
}

}  // namespace
}  // namespace tessaly::media
