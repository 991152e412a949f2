#include "media/audio_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media/mulaw.h"

namespace tessaly::media {
namespace {

// --- µ-law decoding -----------------------------------------------------------------------------

// The G.711 encoder, written from the standard's segment table, to check the decoder against.
std::uint8_t Encode(int sample) {
  constexpr int kBias = 0x84;
  const int sign = sample < 0 ? 0x80 : 0;
  int magnitude = std::min(std::abs(sample), 32635) + kBias;
  int exponent = 7;
  while (exponent > 0 && (magnitude & (0x80 << exponent)) == 0) --exponent;
  const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
  return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

TEST(MuLaw, DecodesTheStandardsCodes) {
  struct Case {
    std::uint8_t code;
    std::int16_t linear;
  };
  // Codes with the top bit set are positive; 0xFF and 0x7F are the two zeros.
  const Case cases[] = {{0xFF, 0},  {0x7F, 0},   {0x80, 32124}, {0x00, -32124}, {0xFE, 8},
                        {0x7E, -8}, {0xF0, 120}, {0xEF, 132},   {0x8F, 16764},  {0x0F, -16764}};
  for (const auto& c : cases) {
    EXPECT_EQ(MuLawToLinear(c.code), c.linear) << int(c.code);
  }
}

TEST(MuLaw, EncodeThenDecodeStaysWithinTheSegmentsStep) {
  for (int sample = -32000; sample <= 32000; sample += 37) {
    const int decoded = MuLawToLinear(Encode(sample));
    // A segment of exponent e quantises in steps of 8 · 2^e; the decoder returns the middle.
    const int step = 8 << ((static_cast<std::uint8_t>(~Encode(sample)) >> 4) & 7);
    EXPECT_LE(std::abs(decoded - sample), step / 2 + 1) << sample;
  }
}

TEST(MuLaw, DiskBytesAreBitReversedCodes) {
  EXPECT_EQ(ReverseBitOrder(0x01), 0x80);
  EXPECT_EQ(ReverseBitOrder(0xB4), 0x2D);
  std::vector<std::uint8_t> disk;
  std::vector<std::int16_t> expected;
  for (int i = 0; i < 256; ++i) {
    disk.push_back(ReverseBitOrder(static_cast<std::uint8_t>(i)));
    expected.push_back(MuLawToLinear(static_cast<std::uint8_t>(i)));
  }
  std::vector<std::int16_t> out(300, 7);
  EXPECT_EQ(DecodeDiskAudio(disk, out), 256u);
  EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 256), expected);
  EXPECT_EQ(out[256], 7);
  std::vector<std::int16_t> shortOut(10);
  EXPECT_EQ(DecodeDiskAudio(disk, shortOut), 10u);
}

// --- The player ---------------------------------------------------------------------------------

// An output that logs what the player does to it ("open", "write", "volume 0x…", "reset",
// "close"); a write can be held until the test releases it, or made to fail.
class FakeSink final : public AudioSink {
 public:
  int Open() override { return Log("open"), openResult; }
  int Write(std::span<const std::int16_t> samples) override {
    std::unique_lock lock(mutex_);
    written_.emplace_back(samples.begin(), samples.end());
    log_.push_back("write");
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_; });
    return static_cast<int>(written_.size()) == failWrite ? 0 : 1;
  }
  std::uint32_t Volume() override { return deviceVolume; }
  void SetVolume(std::uint32_t volume) override {
    char text[32];
    std::snprintf(text, sizeof text, "volume %08X", volume);
    Log(text);
  }
  void Reset() override { Log("reset"); }
  void Close() override { Log("close"); }

  void Hold(bool hold) {
    {
      std::lock_guard lock(mutex_);
      hold_ = hold;
    }
    changed_.notify_all();
  }
  // Waits (bounded, for a broken player only) until `count` writes have begun.
  bool WaitWrites(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return written_.size() >= count; });
  }
  std::vector<std::string> LogCopy() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<std::vector<std::int16_t>> Written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

  int openResult = 1;
  int failWrite = 0;  // 1-based write that fails, 0 none
  std::uint32_t deviceVolume = 0x40004000;

 private:
  void Log(const std::string& what) {
    std::lock_guard lock(mutex_);
    log_.push_back(what);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
  std::vector<std::vector<std::int16_t>> written_;
  bool hold_ = false;
};

class RecordingObserver final : public AudioPlayerObserver {
 public:
  void ShowAudioMessage(const AudioMessage& message) override {
    std::lock_guard lock(mutex);
    messages.push_back(message.text);
  }
  void AudioPlayerStopped() override {
    std::lock_guard lock(mutex);
    ++stops;
  }
  std::mutex mutex;
  std::vector<std::string> messages;
  int stops = 0;
};

std::vector<std::uint8_t> Block(std::uint8_t diskByte) {
  return std::vector<std::uint8_t>(kAudioBlockBytes, diskByte);
}

constexpr int kGenerousMs = 10000;  // only a broken player waits this long

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { player.SetObserver(&observer); }
  FakeSink sink;
  RecordingObserver observer;
  AudioPlayer player;
};

TEST_F(AudioPlayerTest, PlaysSilenceFirstThenEachBlockDecodedInOrder) {
  ASSERT_TRUE(player.Start(sink, false));
  // Disk bytes 0x01 and 0x80 are the codes 0x80 and 0x01 bit-reversed.
  ASSERT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 1);
  ASSERT_EQ(player.SubmitBlock(Block(0x80), kGenerousMs), 1);
  ASSERT_TRUE(sink.WaitWrites(3));
  player.Stop();

  const auto written = sink.Written();
  ASSERT_EQ(written.size(), 3u);
  const std::int16_t expected[] = {0, MuLawToLinear(0x80), MuLawToLinear(0x01)};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(written[i].size(), kAudioBlockBytes);
    EXPECT_EQ(written[i], std::vector<std::int16_t>(kAudioBlockBytes, expected[i])) << i;
  }
  EXPECT_TRUE(player.IsStopped());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(observer.stops, 1);
  const auto log = sink.LogCopy();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"reset", "close"}));
}

// The silent buffer goes out at volume 0; the first real block is already heard.
TEST_F(AudioPlayerTest, StartsSilentAndRestoresTheSavedVolumeForTheFirstBlock) {
  struct Case {
    std::uint32_t deviceVolume;
    const char* restored;
  };
  // A device that reports 0 comes back at half volume on the right channel.
  const Case cases[] = {{0x40004000, "volume 40004000"}, {0, "volume 80000000"}};
  for (const auto& c : cases) {
    FakeSink fake;
    fake.deviceVolume = c.deviceVolume;
    AudioPlayer local;
    ASSERT_TRUE(local.Start(fake, false));
    ASSERT_EQ(local.SubmitBlock(Block(0xFF), kGenerousMs), 1);
    ASSERT_EQ(local.SubmitBlock(Block(0xFF), kGenerousMs), 1);  // the second write was taken
    ASSERT_TRUE(fake.WaitWrites(3));
    local.Stop();
    const std::vector<std::string> expected = {"open",  "volume 00000000", "write", c.restored,
                                               "write", "write",           "reset", "close"};
    EXPECT_EQ(fake.LogCopy(), expected) << c.deviceVolume;
  }
}

TEST_F(AudioPlayerTest, MutedFromTheStartStaysSilentUntilSoundIsSwitchedOn) {
  ASSERT_TRUE(player.Start(sink, true));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(player.SubmitBlock(Block(0xFF), kGenerousMs), 1);
  ASSERT_TRUE(sink.WaitWrites(5));
  for (const auto& line : sink.LogCopy()) EXPECT_NE(line, "volume 40004000");

  player.SetMuted(false);
  ASSERT_EQ(player.SubmitBlock(Block(0xFF), kGenerousMs), 1);
  ASSERT_TRUE(sink.WaitWrites(6));
  player.SetMuted(true);
  ASSERT_EQ(player.SubmitBlock(Block(0xFF), kGenerousMs), 1);
  ASSERT_TRUE(sink.WaitWrites(7));
  player.Stop();
  std::vector<std::string> volumes;
  for (const auto& line : sink.LogCopy()) {
    if (line.rfind("volume", 0) == 0) volumes.push_back(line);
  }
  // Start silent; sound on restores before the next block is written; muting silences again
  // before the block after.
  const auto log = sink.LogCopy();
  std::vector<std::string> afterFifthWrite;
  int writes = 0;
  for (const auto& line : log) {
    if (writes >= 5) afterFifthWrite.push_back(line);
    if (line == "write") ++writes;
  }
  ASSERT_GE(afterFifthWrite.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(afterFifthWrite.begin(), afterFifthWrite.begin() + 4),
            (std::vector<std::string>{"volume 40004000", "write", "volume 00000000", "write"}));
  ASSERT_GE(volumes.size(), 3u);
  EXPECT_EQ(volumes.front(), "volume 00000000");
  EXPECT_EQ(volumes[1], "volume 40004000");
  EXPECT_EQ(volumes.back(), "volume 00000000");
}

TEST_F(AudioPlayerTest, ABlockThatFindsTheBufferBusyIsRefusedWithoutWaitingLonger) {
  sink.Hold(true);
  ASSERT_TRUE(player.Start(sink, false));
  ASSERT_TRUE(sink.WaitWrites(1));  // the silent block is being played
  EXPECT_EQ(player.SubmitBlock(Block(0x01), 0), 0);
  const std::vector<std::uint8_t> wrongSize(kAudioBlockBytes - 1, 0x01);
  sink.Hold(false);
  EXPECT_EQ(player.SubmitBlock(wrongSize, kGenerousMs), 0);
  EXPECT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 1);
  player.Stop();
  EXPECT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 0);  // no run
}

TEST_F(AudioPlayerTest, AFailedWriteClosesTheOutputAndLeavesTheScanRunning) {
  sink.failWrite = 2;
  ASSERT_TRUE(player.Start(sink, false));
  ASSERT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 1);
  // The player has ended: later blocks are lost at once, not after the time-out.
  EXPECT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(player.IsStopped());
  {
    std::lock_guard lock(observer.mutex);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Audio waveOutWrite Error"});
    EXPECT_EQ(observer.stops, 0);
  }
  const auto log = sink.LogCopy();
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"reset", "close"}));
  // A new Play starts a new run.
  sink.failWrite = 0;
  ASSERT_TRUE(player.Start(sink, false));
  EXPECT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 1);
  player.Stop();
}

TEST_F(AudioPlayerTest, AnOutputThatCannotOpenEndsTheRunSilently) {
  sink.openResult = 0;
  ASSERT_TRUE(player.Start(sink, false));
  EXPECT_EQ(player.SubmitBlock(Block(0x01), kGenerousMs), 0);
  player.Stop();
  EXPECT_EQ(sink.LogCopy(), std::vector<std::string>{"open"});
  EXPECT_TRUE(observer.messages.empty());
}

}  // namespace
}  // namespace tessaly::media
