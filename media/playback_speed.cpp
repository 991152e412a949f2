#include "media/playback_speed.h"

#include <algorithm>
#include <array>

namespace tessaly::media {

namespace {

constexpr int kPauseCeilingMs = 1000;
constexpr int kPauseUnitMs = 10;
constexpr int kLivePaceBaseMs = 200;
constexpr int kLivePaceStepMs = 10;
// Above this speed the player stops pausing and skips records instead.
constexpr int kPausingTopSpeed = 10;

}  // namespace

int ClampPlaybackSpeed(int speed) {
  return std::clamp(speed, kMinPlaybackSpeed, kMaxPlaybackSpeed);
}

int ClampLiveSpeed(int speed) {
  return std::clamp(speed, kMinLiveSpeed, kMaxLiveSpeed);
}

int PlaybackBase(int channelCount) {
  switch (channelCount) {
    case 1:
      return 20;
    case 4:
      return 40;
    case 8:
    case 9:
      return 60;
    default:
      return 90;
  }
}

PlaybackStep FilePlaybackStep(int speed, int channelCount) {
  const int s = ClampPlaybackSpeed(speed);
  PlaybackStep step;
  if (s <= kPausingTopSpeed) {
    step.pauseMs = std::max(0, kPauseCeilingMs - (s + PlaybackBase(channelCount)) * kPauseUnitMs);
  } else {
    step.extraSkip = (s - kPausingTopSpeed) * 2;
  }
  return step;
}

int LivePauseMs(int liveSpeed) {
  const int s = ClampLiveSpeed(liveSpeed);
  return s < kMaxLiveSpeed ? kLivePaceBaseMs - kLivePaceStepMs * s : 0;
}

int RemoteSpeedPicture(int remoteSpeed) {
  static constexpr std::array<int, 10> kPictures = {415, 419, 418, 417, 416,
                                                    421, 422, 423, 424, 420};
  if (remoteSpeed < kMinRemoteSpeed || remoteSpeed > kMaxRemoteSpeed) return -1;
  return kPictures[static_cast<std::size_t>(remoteSpeed)];
}

}  // namespace tessaly::media
