// The three speeds of the picture sources and the arithmetic that turns them into pauses and
// steps.  `playbackSpeed` paces the file player, `remoteSpeed` is what the DVR is asked to play a
// recording back at (request code 77), `liveSpeed` throttles the live receiver.
#pragma once

namespace tessaly::media {

inline constexpr int kMinPlaybackSpeed = 0;
inline constexpr int kMaxPlaybackSpeed = 20;
inline constexpr int kDefaultPlaybackSpeed = 6;
// The step buttons play at this fixed speed, whatever the speed popup says.
inline constexpr int kFastPlaybackSpeed = 15;

inline constexpr int kMinRemoteSpeed = 0;
inline constexpr int kMaxRemoteSpeed = 9;
inline constexpr int kDefaultRemoteSpeed = 5;
// The request that sets the DVR's playback speed: (group 1, code 77, remoteSpeed).
inline constexpr int kRemoteSpeedCode = 77;

inline constexpr int kMinLiveSpeed = 0;
inline constexpr int kMaxLiveSpeed = 20;

int ClampPlaybackSpeed(int speed);
int ClampLiveSpeed(int speed);

// The per-record base of the file player's pause: larger on units with more channels, since a
// record shows one channel and the player should sweep all of them in about the same time.
// 90 for 16 channels, 60 for 8 or 9, 40 for 4, 20 for 1, 90 for any other count.
int PlaybackBase(int channelCount);

// How the file player moves on from one shown record.
struct PlaybackStep {
  int pauseMs = 0;    // wait before the next record
  int extraSkip = 0;  // records passed over (in the playing direction) on top of the one step
};
// Speeds 0..10 show every record with a pause of 1000 - (speed + base) x 10 ms (never below 0);
// 11..20 show no pause and pass over (speed - 10) x 2 records.
PlaybackStep FilePlaybackStep(int speed, int channelCount);

// Pause the live receiver takes after each record: 200 - 10 x liveSpeed ms below 20, else none.
int LivePauseMs(int liveSpeed);

// The remote playback speed with its Backward and Forward steps.  Each step returns the value to
// send with code 77, which is sent even when the speed is already at its end.
class RemoteSpeed {
 public:
  int Value() const { return value_; }
  void Reset() { value_ = kDefaultRemoteSpeed; }
  int Backward() {
    if (value_ > kMinRemoteSpeed) --value_;
    return value_;
  }
  int Forward() {
    if (value_ < kMaxRemoteSpeed) ++value_;
    return value_;
  }

 private:
  int value_ = kDefaultRemoteSpeed;
};

// The indicator picture for a remote speed (the resource numbers 415..424 in their order of
// speeds), or -1 outside 0..9.
int RemoteSpeedPicture(int remoteSpeed);

}  // namespace tessaly::media
