// The hard-disk layout against disks written sector by sector: where a walk starts, how a frame
// is assembled (byte order, continuation count, the record's length and its zero tail), the
// backward rule, the search bound, and a walk of the simulator's disk image.
#include "media/hdd_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "media/storage_device.h"
#include "support/disk_images.h"
#include "support/dvr_records.h"
#include "video/frame_decoder.h"

namespace tessaly::media {
namespace {

using testing::HddImage;

constexpr std::int64_t kArea = kRecordingAreaLba;

// A header and a payload of `length` bytes that differ from byte to byte.
std::vector<std::uint8_t> PatternBlock(int length, int channel = 0) {
  testing::RecordFields fields;
  fields.payloadLength = length;
  fields.channel = channel;
  auto block = testing::MakeBlock(fields);
  for (std::size_t i = 16; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
  }
  return block;
}

TEST(HddLayout, AFreshPositionStartsAtTheRecordingArea) {
  HddImage disk(kArea + 64);
  disk.PutFrame(kArea, PatternBlock(480));
  HddLayout layout(disk);
  ASSERT_EQ(layout.Position(), 0);
  const HddStep step = layout.Step(+1);
  ASSERT_EQ(step.kind, HddStepKind::kFrame);
  EXPECT_EQ(disk.Reads().front(), kArea);
  EXPECT_EQ(step.frame.start, kArea);
}

// Each case: payload length L; the continuation sectors the length word gives; the display
// length 508 × n + 468.  The record is always 16 + L bytes: the payload bytes the sectors carried
// in stream order, zeros for the rest.  A long frame of other bytes goes first, so a tail taken
// from the buffer instead of zeros would show.
struct FrameCase {
  int payloadLength;
  int continuations;
  std::size_t display;
};

class HddFrameAssembly : public ::testing::TestWithParam<FrameCase> {};

TEST_P(HddFrameAssembly, TheRecordIsTheCarriedPayloadThenZeros) {
  const FrameCase c = GetParam();
  HddImage disk(kArea + 600);
  const auto first = testing::MakeBlock({.payloadLength = 120000, .fill = 0x77});
  const std::int64_t second = disk.PutFrame(kArea, first, 0x77);
  const auto block = PatternBlock(c.payloadLength);
  const std::int64_t after = disk.PutFrame(second, block);
  HddLayout layout(disk);
  ASSERT_EQ(layout.Step(+1).kind, HddStepKind::kFrame);

  const HddStep step = layout.Step(+1);
  ASSERT_EQ(step.kind, HddStepKind::kFrame);
  EXPECT_EQ(step.continuations, c.continuations);
  EXPECT_EQ(step.frame.display.size(), c.display);
  EXPECT_EQ(step.frame.start, second);
  EXPECT_EQ(layout.Position(), after);
  EXPECT_EQ(step.frame.header.payloadLength, c.payloadLength);
  ASSERT_EQ(step.frame.record.size(), 16u + static_cast<std::size_t>(c.payloadLength));
  const std::size_t carried = testing::CarriedPayload(step.frame.header.lengthWord);
  for (std::size_t i = 0; i < step.frame.record.size(); ++i) {
    const std::uint8_t expected = i < 16 + carried ? block[i] : 0;
    ASSERT_EQ(step.frame.record[i], expected) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LengthWords, HddFrameAssembly,
    ::testing::Values(FrameCase{480, 0, 468},       // R = 0, S = 1: the start sector alone
                      FrameCase{992, 1, 976},       // R = 0, S = 2: 12 bytes more than carried
                      FrameCase{732, 2, 1484},      // R = 64, S = 2: fewer than carried
                      FrameCase{1504, 2, 1484},     // R = 0, S = 3
                      FrameCase{102252, 200, 102068}  // R = 100, S = 200: 180 bytes short
                      ));

TEST(HddLayout, AnAudioSectorHandsOverItsBytesAsStored) {
  HddImage disk(kArea + 16);
  std::vector<std::uint8_t> audio(kHddAudioBytes);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::uint8_t>(i);
  disk.PutAudio(kArea + 3, audio);
  HddLayout layout(disk);
  const HddStep step = layout.Step(+1);
  ASSERT_EQ(step.kind, HddStepKind::kAudio);
  EXPECT_EQ(std::vector<std::uint8_t>(step.audio.begin(), step.audio.end()), audio);
  EXPECT_EQ(layout.Position(), kArea + 4);
  EXPECT_EQ(layout.TaggedSectors(), 1u);
}

TEST(HddLayout, StepPrevLandsThreeTaggedSectorsBackAndPlaysItForward) {
  HddImage disk(kArea + 200);
  std::vector<std::int64_t> starts;
  std::int64_t lba = kArea;
  for (int i = 0; i < 6; ++i) {
    starts.push_back(lba);
    lba = disk.PutFrame(lba, PatternBlock(992, i)) + 2;  // two untagged sectors between
  }
  HddLayout layout(disk);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(layout.Step(+1).frame.start, starts[i]);

  const HddStep back = layout.Step(-1);
  ASSERT_EQ(back.kind, HddStepKind::kFrame);
  EXPECT_EQ(back.frame.start, starts[1]);
  EXPECT_EQ(back.frame.header.channel, 1);
  EXPECT_EQ(layout.Step(+1).frame.start, starts[2]);
}

TEST(HddLayout, BackwardFromPastTheEndBeginsAtTheLastSector) {
  HddImage disk(kArea + 40);
  std::int64_t lba = kArea;
  std::vector<std::int64_t> starts;
  for (int i = 0; i < 4; ++i) {
    starts.push_back(lba);
    lba = disk.PutFrame(lba, PatternBlock(480, i));
  }
  HddLayout layout(disk);
  layout.SetPosition(disk.Units());
  const HddStep step = layout.Step(-1);
  ASSERT_EQ(step.kind, HddStepKind::kFrame);
  EXPECT_EQ(step.frame.start, starts[1]);
}

TEST(HddLayout, BackwardStopsAtTheStartOfTheRecordingArea) {
  HddImage disk(kArea + 40);
  disk.PutFrame(kArea, PatternBlock(480));
  HddLayout layout(disk);
  ASSERT_EQ(layout.Step(+1).kind, HddStepKind::kFrame);
  EXPECT_EQ(layout.Step(-1).kind, HddStepKind::kEnd);
}

TEST(HddLayout, ASearchReadsAtMostFiveHundredSectors) {
  HddImage disk(kArea + 1000);
  disk.PutFrame(kArea + 700, PatternBlock(480));
  HddLayout layout(disk);
  EXPECT_EQ(layout.Step(+1).kind, HddStepKind::kNotFound);
  EXPECT_EQ(disk.Reads().size(), 500u);
  EXPECT_EQ(layout.Position(), kArea + 500);
  const HddStep step = layout.Step(+1);
  ASSERT_EQ(step.kind, HddStepKind::kFrame);
  EXPECT_EQ(step.frame.start, kArea + 700);
}

TEST(HddLayout, AFrameCutByTheEndOfTheDiskIsDropped) {
  HddImage disk(kArea + 3);  // the frame needs its start and two continuation sectors more
  HddImage whole(kArea + 8);
  const auto block = PatternBlock(1504);
  whole.PutFrame(kArea + 1, block);
  disk.PutFrame(kArea + 1, block);
  HddLayout cut(disk);
  EXPECT_EQ(cut.Step(+1).kind, HddStepKind::kEnd);
  HddLayout fits(whole);
  EXPECT_EQ(fits.Step(+1).kind, HddStepKind::kFrame);
}

TEST(HddLayout, AnUnreadableSectorEndsTheStepWithItsPosition) {
  HddImage disk(kArea + 40);
  disk.PutFrame(kArea, PatternBlock(1504));
  disk.FailAt(kArea + 2);
  HddLayout layout(disk);
  const HddStep step = layout.Step(+1);
  EXPECT_EQ(step.kind, HddStepKind::kReadError);
  EXPECT_EQ(step.errorPosition, kArea + 2);
}

TEST(HddLayout, AStartSectorWithoutAFrameHeaderIsSkipped) {
  HddImage disk(kArea + 40);
  std::vector<std::uint8_t> bogus(kDiskSectorBytes, 0x12);
  bogus[0] = 0x55;
  bogus[1] = 0xAA;
  disk.PutSector(kArea, bogus);
  disk.PutFrame(kArea + 1, PatternBlock(480));
  HddLayout layout(disk);
  EXPECT_EQ(layout.Step(+1).kind, HddStepKind::kSkipped);
  const HddStep step = layout.Step(+1);
  ASSERT_EQ(step.kind, HddStepKind::kFrame);
  EXPECT_EQ(step.frame.start, kArea + 1);
}

// Shows nothing; counts what the decoder made of each record.
class CountingTarget final : public video::FrameTarget {
 public:
  int TargetPane(int channel, int) override { return channel; }
  bool WatermarkOn() const override { return false; }
  video::PaneAdjust Adjust(int) const override { return {}; }
  void Present(int, const video::FrameInfo&, const std::uint8_t*, int, int, int) override {
    ++shown;
  }
  int shown = 0;
};

TEST(HddLayout, TheSimulatorsDiskImageWalksToEveryFrameAndAudioBlock) {
  testing::TempFolder folder;
  const std::string image = folder.Path() + "/disk.img";
  const std::string command = std::string(TESSALY_DVRSIM_PATH) + " write-disk '" + image +
                              "' --records 24 --channels 4 --audio-every 4 --gap 3 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
  ASSERT_EQ(reader.AddImage(image, ImageKind::kHardDisk), 1);
  ASSERT_TRUE(reader.Open(0));
  ReadAheadMedium medium(reader, reader.SectorCount(0), kDiskSectorBytes);
  HddLayout layout(medium);
  CountingTarget target;
  video::FrameDecoder decoder(video::VideoStandard::kNtsc, &target);
  std::map<int, int> perChannel;
  int audioSectors = 0;
  for (;;) {
    const HddStep step = layout.Step(+1);
    if (step.kind == HddStepKind::kEnd || step.kind == HddStepKind::kNotFound) break;
    ASSERT_NE(step.kind, HddStepKind::kReadError);
    ASSERT_NE(step.kind, HddStepKind::kSkipped);
    if (step.kind == HddStepKind::kAudio) {
      ++audioSectors;
      continue;
    }
    ++perChannel[step.frame.header.channel];
    ASSERT_TRUE(decoder.ParseHeader(step.frame.record.data()));
    decoder.DisplayFrame(step.frame.display.data(), step.frame.display.size());
    EXPECT_EQ(decoder.LastResult(), video::DisplayResult::kShown)
        << video::DisplayResultText(decoder.LastResult());
  }
  EXPECT_EQ(target.shown, 24);
  EXPECT_EQ(perChannel, (std::map<int, int>{{0, 6}, {1, 6}, {2, 6}, {3, 6}}));
  EXPECT_EQ(audioSectors, 6 * 8);
}

// The read-ahead hands a frame's continuation sectors over in runs of what its window holds; a
// frame that runs on into the next window is split there.  Whatever the window, every step gives
// what sector-by-sector reads of the same bytes give.
TEST(HddLayout, ReadAheadWindowsGiveWhatSingleSectorReadsGive) {
  testing::TempFolder folder;
  const std::string image = folder.Path() + "/disk.img";
  const std::string command = std::string(TESSALY_DVRSIM_PATH) + " write-disk '" + image +
                              "' --records 30 --audio-every 3 --gap 1 --long-every 7 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::uint8_t> bytes = testing::ReadWholeFile(image);

  struct Seen {
    HddStepKind kind;
    std::vector<std::uint8_t> record;
    std::size_t display;
    std::int64_t position;
    bool operator==(const Seen&) const = default;
  };
  const auto walk = [](DiskMedium& medium) {
    HddLayout layout(medium);
    std::vector<Seen> seen;
    for (;;) {
      const HddStep step = layout.Step(+1);
      if (step.kind == HddStepKind::kEnd || step.kind == HddStepKind::kNotFound) break;
      const auto record = step.kind == HddStepKind::kAudio ? step.audio : step.frame.record;
      seen.push_back({step.kind, {record.begin(), record.end()}, step.frame.display.size(),
                      layout.Position()});
      if (step.kind == HddStepKind::kReadError) break;
    }
    return seen;
  };
  MemoryMedium memory(bytes, kDiskSectorBytes);
  const std::vector<Seen> expected = walk(memory);
  ASSERT_EQ(std::count_if(expected.begin(), expected.end(),
                          [](const Seen& s) { return s.kind == HddStepKind::kFrame; }),
            30);

  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
  ASSERT_EQ(reader.AddImage(image, ImageKind::kHardDisk), 1);
  ASSERT_TRUE(reader.Open(0));
  for (const std::size_t window : {std::size_t{2048}, std::size_t{6144},
                                   ReadAheadMedium::kDefaultWindowBytes}) {
    SCOPED_TRACE(window);
    ReadAheadMedium medium(reader, reader.SectorCount(0), kDiskSectorBytes, window);
    EXPECT_TRUE(walk(medium) == expected);
  }
}

}  // namespace
}  // namespace tessaly::media
