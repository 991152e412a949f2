// The CD-ROM layout against images built from stream records: record starts across block
// boundaries (found once, in the later block), frames of every size back to back, the 128,000-byte
// limit, the search bound, a cut or unreadable disc, and the simulator's backup image.
#include "media/cdrom_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/storage_device.h"
#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

// Bytes that never form a sync run.
void AppendGarbage(std::vector<std::uint8_t>& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(i % 200));
}

std::vector<std::uint8_t> PatternBlock(int length, int channel) {
  testing::RecordFields fields;
  fields.payloadLength = length;
  fields.channel = channel;
  auto block = testing::MakeBlock(fields);
  for (std::size_t i = 16; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i % 199);
  return block;
}

void AppendRecord(std::vector<std::uint8_t>& disc, const std::vector<std::uint8_t>& block) {
  disc.insert(disc.end(), video::kSyncLength, 0xFF);
  disc.insert(disc.end(), block.begin(), block.end());
}

void PadToBlocks(std::vector<std::uint8_t>& disc, std::size_t extraBlocks = 1) {
  disc.resize((disc.size() / kCdBlockBytes + extraBlocks) * kCdBlockBytes, 0);
}

std::vector<std::vector<std::uint8_t>> WalkAll(CdromLayout& layout) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (;;) {
    const CdStep step = layout.Step();
    if (step.kind != CdStepKind::kFrame && step.kind != CdStepKind::kSkipped) break;
    if (step.kind == CdStepKind::kFrame) {
      frames.emplace_back(step.frame.record.begin(), step.frame.record.end());
    }
  }
  return frames;
}

// Each case: where the sync run starts in the disc.  Starts in the last 17 bytes of a block
// straddle the boundary and are found in the block after it, once.
class CdMarkerPosition : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CdMarkerPosition, TheRecordIsFoundOnceWherePutAndReadWhole) {
  std::vector<std::uint8_t> disc;
  AppendGarbage(disc, GetParam());
  const auto block = PatternBlock(3000, 5);
  AppendRecord(disc, block);
  AppendGarbage(disc, 100);
  PadToBlocks(disc);
  MemoryMedium medium(disc, kCdBlockBytes);
  CdromLayout layout(medium);
  const auto frames = WalkAll(layout);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], block);
  EXPECT_EQ(layout.RecordStarts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Offsets, CdMarkerPosition,
                         ::testing::Values(0, 2030, 2031, 2040, 2047, 2048, 4095, 6100));

TEST(CdromLayout, RecordsOfEverySizeBackToBackAreAllFoundInOrder) {
  std::vector<std::uint8_t> disc;
  AppendGarbage(disc, 333);
  std::vector<std::vector<std::uint8_t>> blocks;
  const int lengths[] = {4, 100, 480, 2000, 2032, 2048, 4096, 9000, 40, 65536, 12};
  int channel = 0;
  for (const int length : lengths) {
    blocks.push_back(PatternBlock(length, channel++ % 16));
    AppendRecord(disc, blocks.back());
  }
  PadToBlocks(disc);
  MemoryMedium medium(disc, kCdBlockBytes);
  CdromLayout layout(medium);
  EXPECT_EQ(WalkAll(layout), blocks);
}

// The limit counts header and payload: 16 + L.
struct SizeCase {
  int payloadLength;
  bool shown;
};

class CdFrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CdFrameSize, AFrameOverTheLimitIsSkippedAndTheNextOneFound) {
  std::vector<std::uint8_t> disc;
  const auto big = PatternBlock(GetParam().payloadLength, 1);
  const auto next = PatternBlock(700, 2);
  AppendRecord(disc, big);
  AppendRecord(disc, next);
  PadToBlocks(disc);
  MemoryMedium medium(disc, kCdBlockBytes);
  CdromLayout layout(medium);
  const CdStep first = layout.Step();
  EXPECT_EQ(first.kind, GetParam().shown ? CdStepKind::kFrame : CdStepKind::kSkipped);
  const CdStep second = layout.Step();
  ASSERT_EQ(second.kind, CdStepKind::kFrame);
  EXPECT_EQ(std::vector<std::uint8_t>(second.frame.record.begin(), second.frame.record.end()),
            next);
}

INSTANTIATE_TEST_SUITE_P(Limit, CdFrameSize,
                         ::testing::Values(SizeCase{127984, true}, SizeCase{127988, false},
                                           SizeCase{200000, false}));

TEST(CdromLayout, ASearchReadsAtMostFiveHundredBlocks) {
  std::vector<std::uint8_t> disc;
  AppendGarbage(disc, 600 * kCdBlockBytes);
  AppendRecord(disc, PatternBlock(400, 0));
  PadToBlocks(disc);
  MemoryMedium medium(disc, kCdBlockBytes);
  CdromLayout layout(medium);
  EXPECT_EQ(layout.Step().kind, CdStepKind::kNotFound);
  EXPECT_EQ(layout.Position(), 500);
  EXPECT_EQ(layout.BlocksRead(), 500u);
  EXPECT_EQ(layout.Step().kind, CdStepKind::kFrame);
}

TEST(CdromLayout, AFrameCutByTheEndOfTheDiscIsDroppedAndTheWalkEnds) {
  std::vector<std::uint8_t> disc;
  AppendRecord(disc, PatternBlock(10000, 0));
  disc.resize(2 * kCdBlockBytes);
  MemoryMedium medium(disc, kCdBlockBytes);
  CdromLayout layout(medium);
  EXPECT_EQ(layout.Step().kind, CdStepKind::kEnd);
}

TEST(CdromLayout, AnUnreadableBlockEndsTheStepWithItsPosition) {
  std::vector<std::uint8_t> disc;
  AppendRecord(disc, PatternBlock(10000, 0));
  PadToBlocks(disc);
  MemoryMedium medium(disc, kCdBlockBytes);
  medium.FailAt(3);
  CdromLayout layout(medium);
  const CdStep step = layout.Step();
  EXPECT_EQ(step.kind, CdStepKind::kReadError);
  EXPECT_EQ(step.errorPosition, 3);
}

TEST(CdromLayout, TheSimulatorsBackupHoldsTheRecordsOfItsDvrFile) {
  testing::TempFolder folder;
  const std::string cd = folder.Path() + "/backup.iso";
  const std::string dvr = folder.Path() + "/same.dvr";
  const std::string options = " --records 40 --channels 4 --garbage 2041 > /dev/null";
  const std::string sim = TESSALY_DVRSIM_PATH;
  ASSERT_EQ(std::system((sim + " write-cdrom '" + cd + "'" + options).c_str()), 0);
  ASSERT_EQ(std::system((sim + " write-dvr '" + dvr + "'" + options).c_str()), 0);

  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
  ASSERT_EQ(reader.AddImage(cd, ImageKind::kCdrom), 1);
  ASSERT_TRUE(reader.Open(0));
  ReadAheadMedium medium(reader, reader.SectorCount(0), kCdBlockBytes);
  CdromLayout layout(medium);
  std::vector<std::uint8_t> records;
  int frames = 0;
  for (const auto& frame : WalkAll(layout)) {
    records.insert(records.end(), video::kSyncLength, 0xFF);
    records.insert(records.end(), frame.begin(), frame.end());
    ++frames;
  }
  EXPECT_EQ(frames, 40);
  const auto file = testing::ReadWholeFile(dvr);
  ASSERT_GT(file.size(), 2041u);
  EXPECT_TRUE(std::equal(records.begin(), records.end(), file.begin() + 2041, file.end()));
}

TEST(FindRecordStart, OnlyStartsWhoseEighteenBytesAreInsideCount) {
  std::vector<std::uint8_t> bytes(40, 0x01);
  std::fill_n(bytes.begin() + 22, 16, 0xFF);
  bytes[38] = 0xAA;
  bytes[39] = 0xAA;
  EXPECT_EQ(FindRecordStart(bytes, 0), 22);
  EXPECT_EQ(FindRecordStart(std::span(bytes).first(39), 0), -1);
  EXPECT_EQ(FindRecordStart(bytes, 23), -1);
  // A longer run: the start is the sixteenth 0xFF before the magic.
  std::fill_n(bytes.begin() + 10, 12, 0xFF);
  EXPECT_EQ(FindRecordStart(bytes, 0), 22);
}

}  // namespace
}  // namespace tessaly::media
