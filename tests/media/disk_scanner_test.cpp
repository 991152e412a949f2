// The disk scanner headless: pacing by speed, the stop rules, what reaches the decoder, the
// recorder and the audio gatherer, single steps, and stopping a scan that waits.
#include "media/disk_scanner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "media/storage_device.h"
#include "support/disk_images.h"
#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

using testing::HddImage;

constexpr std::int64_t kArea = kRecordingAreaLba;
constexpr auto kGenerous = std::chrono::seconds(60);  // only a broken scanner waits this long

std::vector<std::uint8_t> Block(int length, int channel, std::uint8_t fill = 0x21) {
  testing::RecordFields fields;
  fields.payloadLength = length;
  fields.channel = channel;
  fields.fill = fill;
  return testing::MakeBlock(fields);
}

class Observer final : public DiskScanObserver {
 public:
  void DiskFrameShown(const DiskFrameLine& line) override {
    std::lock_guard lock(mutex_);
    lines.push_back(line);
    changed_.notify_all();
  }
  void AudioBlockLost() override {}
  void FrameNotRecorded(const DiskFrameLine&) override {}
  void ScanEnded(ScanEnd end, std::int64_t position) override {
    std::lock_guard lock(mutex_);
    ends.push_back(end);
    failedAt = position;
    changed_.notify_all();
  }
  bool WaitEnds(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return ends.size() >= count; });
  }
  bool WaitLines(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return lines.size() >= count; });
  }
  std::vector<DiskFrameLine> lines;
  std::vector<ScanEnd> ends;
  std::int64_t failedAt = -1;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The decoder's side: what was parsed and shown with which length.
class Sink final : public link::RecordSink {
 public:
  bool ParseHeader(const std::uint8_t* header) override {
    return header[0] == 0xAA && header[1] == 0xAA;
  }
  link::RecordNote Note() const override { return {}; }
  void DisplayFrame(const std::uint8_t*, std::size_t length) override {
    shownLengths.push_back(length);
  }
  std::vector<std::size_t> shownLengths;
};

class Tap final : public link::RecordTap {
 public:
  bool IsRecording() const override { return recording; }
  void Append(const std::uint8_t* block, std::size_t length) override {
    records.emplace_back(block, block + length);
  }
  bool recording = true;
  std::vector<std::vector<std::uint8_t>> records;
};

struct PaceCase {
  int speed;
  std::int64_t skip;
  int waitMs;
};

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, SkipsAboveTenAndWaitsUpToIt) {
  const ScanPace pace = PaceFor(GetParam().speed);
  EXPECT_EQ(pace.skip, GetParam().skip);
  EXPECT_EQ(pace.waitMs, GetParam().waitMs);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Pacing,
                         ::testing::Values(PaceCase{0, 0, 50}, PaceCase{6, 0, 20},
                                           PaceCase{10, 0, 0}, PaceCase{11, 100, 0},
                                           PaceCase{20, 1000, 0}, PaceCase{-4, 0, 50},
                                           PaceCase{99, 1000, 0}));

class DiskScannerTest : public ::testing::Test {
 protected:
  DiskScanTargets Targets() { return {&sink, &tap, nullptr, &observer}; }
  Observer observer;
  Sink sink;
  Tap tap;
};

TEST_F(DiskScannerTest, AtSpeedTwentyEachPassSkipsAThousandSectors) {
  HddImage disk(kArea + 2100);
  disk.PutFrame(kArea, Block(480, 0));
  disk.PutFrame(kArea + 1001, Block(480, 1));
  disk.PutFrame(kArea + 1500, Block(480, 2));  // inside the second skip: never read
  DiskScanner scanner(Targets());
  scanner.SetMedium(&disk, false);
  scanner.SetSpeed(20);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitEnds(1));
  scanner.Stop();
  ASSERT_EQ(observer.lines.size(), 2u);
  EXPECT_EQ(observer.lines[0].channel, 0);
  EXPECT_EQ(observer.lines[1].channel, 1);
  for (const std::int64_t lba : disk.Reads()) EXPECT_NE(lba, kArea + 1500);
  EXPECT_EQ(observer.ends, std::vector<ScanEnd>{ScanEnd::kEndOfDisk});
}

TEST_F(DiskScannerTest, AtSpeedSixEachPassWaitsTwentyMilliseconds) {
  HddImage disk(kArea + 8);
  for (int i = 0; i < 4; ++i) disk.PutFrame(kArea + i, Block(480, i));
  std::vector<std::chrono::milliseconds> waits;
  DiskScanner scanner(Targets());
  scanner.SetPauseHook([&](std::chrono::milliseconds wait) { waits.push_back(wait); });
  scanner.SetMedium(&disk, false);
  ASSERT_EQ(scanner.Speed(), 6);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitEnds(1));
  scanner.Stop();
  EXPECT_EQ(observer.lines.size(), 4u);
  ASSERT_FALSE(waits.empty());
  for (const auto wait : waits) EXPECT_EQ(wait, std::chrono::milliseconds(20));
}

TEST_F(DiskScannerTest, ADiskWithoutATagUpToSector71656StopsWithoutShowingAnything) {
  HddImage disk(kArea + 5000);
  disk.PutFrame(kArea + 3000, Block(480, 0));
  DiskScanner scanner(Targets());
  scanner.SetSpeed(10);
  scanner.SetMedium(&disk, false);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitEnds(1));
  scanner.Stop();
  EXPECT_EQ(observer.ends, std::vector<ScanEnd>{ScanEnd::kNoRecording});
  EXPECT_TRUE(observer.lines.empty());
  EXPECT_LT(scanner.Position(), kArea + 3000);
}

TEST_F(DiskScannerTest, FramesReachTheRecorderWholeAndTheDecoderWithTheDisplayLength) {
  HddImage disk(kArea + 40);
  const auto a = Block(480, 3, 0x31);   // the start sector alone: 8 bytes not carried
  const auto b = Block(1504, 4, 0x32);  // two continuation sectors, 16 bytes not carried
  std::int64_t lba = disk.PutFrame(kArea, a);
  disk.PutFrame(lba + 2, b);
  DiskScanner scanner(Targets());
  scanner.SetSpeed(10);
  scanner.SetMedium(&disk, false);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitEnds(1));
  scanner.Stop();
  ASSERT_EQ(tap.records.size(), 2u);
  // Each record keeps its announced length; what its sectors did not carry is zero.
  auto first = a;
  std::fill(first.end() - 8, first.end(), 0);
  EXPECT_EQ(tap.records[0], first);
  auto second = b;
  std::fill(second.end() - 16, second.end(), 0);
  EXPECT_EQ(tap.records[1], second);
  EXPECT_EQ(sink.shownLengths, (std::vector<std::size_t>{468, 1484}));
  ASSERT_EQ(observer.lines.size(), 2u);
  EXPECT_EQ(observer.lines[1].channel, 4);
  EXPECT_EQ(observer.lines[1].payloadLength, 1504);
}

TEST_F(DiskScannerTest, AnUnreadableSectorEndsTheScanWithItsPosition) {
  HddImage disk(kArea + 40);
  disk.PutFrame(kArea, Block(480, 0));
  disk.FailAt(kArea + 5);
  DiskScanner scanner(Targets());
  scanner.SetSpeed(10);
  scanner.SetMedium(&disk, false);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitEnds(1));
  scanner.Stop();
  EXPECT_EQ(observer.ends, std::vector<ScanEnd>{ScanEnd::kReadError});
  EXPECT_EQ(observer.failedAt, kArea + 5);
  EXPECT_EQ(scanner.Counts().readErrors, 1u);
}

TEST_F(DiskScannerTest, AStepShowsOneFrameOnTheScanThreadAndACdromTakesNone) {
  HddImage disk(kArea + 40);
  for (int i = 0; i < 4; ++i) disk.PutFrame(kArea + i, Block(480, i));
  DiskScanner scanner(Targets());
  scanner.SetMedium(&disk, false);
  ASSERT_TRUE(scanner.Step(+1));
  ASSERT_TRUE(observer.WaitEnds(1));
  ASSERT_TRUE(scanner.Step(+1));
  ASSERT_TRUE(observer.WaitEnds(2));
  scanner.Reap();
  EXPECT_EQ(observer.lines.size(), 2u);
  EXPECT_EQ(scanner.Position(), kArea + 2);
  EXPECT_EQ(observer.ends, (std::vector<ScanEnd>{ScanEnd::kStopped, ScanEnd::kStopped}));

  std::vector<std::uint8_t> disc(4 * kCdBlockBytes, 0);
  MemoryMedium cd(disc, kCdBlockBytes);
  scanner.SetMedium(&cd, true);
  EXPECT_FALSE(scanner.Step(+1));
}

TEST_F(DiskScannerTest, StopEndsAScanThatWaitsBetweenPasses) {
  HddImage disk(kArea + 100000);
  for (int i = 0; i < 90000; i += 10) disk.PutFrame(kArea + i, Block(480, i % 4));
  DiskScanner scanner(Targets());
  scanner.SetSpeed(0);
  scanner.SetMedium(&disk, false);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitLines(2));
  EXPECT_TRUE(scanner.Busy());
  scanner.Stop();
  EXPECT_FALSE(scanner.Busy());
  ASSERT_TRUE(observer.WaitEnds(1));
  EXPECT_EQ(observer.ends, std::vector<ScanEnd>{ScanEnd::kStopped});
}

TEST(DiskWalk, AudioSectorsAreGatheredEightToABlockWhileSoundIsOn) {
  HddImage disk(kArea + 40);
  std::int64_t lba = kArea;
  std::vector<std::uint8_t> expected;
  for (int s = 0; s < 11; ++s) {
    std::vector<std::uint8_t> bytes(kHddAudioBytes, static_cast<std::uint8_t>(s + 1));
    lba = disk.PutAudio(lba, bytes);
    if (s >= 3) expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::vector<std::uint8_t>> blocks;
  DiskWalk walk(disk, false, {});
  walk.SetAudioBlockSink(
      [&](std::span<const std::uint8_t> block) { blocks.emplace_back(block.begin(), block.end()); });
  ScanEnd end{};
  std::int64_t failed = -1;
  // One sector while muted is not gathered; two more, then sound switched off and on again.
  ASSERT_TRUE(walk.Pass(+1, true, end, failed));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(walk.Pass(+1, false, end, failed));
  walk.ResetAudio();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(walk.Pass(+1, false, end, failed));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], expected);
}

TEST(DiskScanner, TheSimulatorsBackupScansToTheEndWithEveryFrame) {
  testing::TempFolder folder;
  const std::string cd = folder.Path() + "/backup.iso";
  const std::string command = std::string(TESSALY_DVRSIM_PATH) + " write-cdrom '" + cd +
                              "' --records 30 --channels 4 --garbage 100 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
  ASSERT_EQ(reader.AddImage(cd, ImageKind::kCdrom), 1);
  ASSERT_TRUE(reader.Open(0));
  StorageReadWorker worker;
  ASSERT_EQ(worker.Attach(reader), 1);
  WorkerMedium medium(worker, reader.SectorCount(0), 10000);
  Observer observer;
  Tap tap;
  DiskScanner scanner({nullptr, &tap, nullptr, &observer});
  scanner.SetSpeed(10);
  scanner.SetMedium(&medium, true);
  ASSERT_TRUE(scanner.Play());
  ASSERT_TRUE(observer.WaitEnds(1));
  scanner.Stop();
  EXPECT_EQ(observer.lines.size(), 30u);
  EXPECT_EQ(tap.records.size(), 30u);
  EXPECT_NE(observer.ends[0], ScanEnd::kReadError);
}

}  // namespace
}  // namespace tessaly::media
