// Disk audio end to end: a hard-disk image as a DVR leaves it (written by the simulator), read
// through the disk reader and decoded, is the simulator's 1 kHz tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/audio_player.h"
#include "media/mulaw.h"
#include "media/storage_device.h"
#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

// An audio sector: the tag AA 55 AA 55, then 492 samples.
bool IsAudioSector(std::span<const std::uint8_t> sector) {
  return sector[0] == 0xAA && sector[1] == 0x55 && sector[2] == 0xAA && sector[3] == 0x55;
}

TEST(DiskAudio, TheSimulatorsToneDecodesToOneKilohertz) {
  testing::TempFolder folder;
  const std::string image = folder.Path() + "/disk.img";
  const std::string command = std::string(TESSALY_DVRSIM_PATH) + " write-disk '" + image +
                              "' --records 12 --audio-every 10 --first-lba 16 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
  ASSERT_EQ(reader.AddImage(image, ImageKind::kHardDisk), 1);
  ASSERT_TRUE(reader.Open(0));
  std::vector<std::uint8_t> sector(kDiskSectorBytes);
  std::int64_t first = -1;
  for (std::int64_t lba = 0; lba < reader.SectorCount(0) && first < 0; ++lba) {
    ASSERT_TRUE(reader.ReadSectors(lba, 1, sector));
    if (IsAudioSector(sector)) first = lba;
  }
  ASSERT_GE(first, 0);

  // Gather the block as the scanner does: eight sectors, the samples after each tag.
  std::vector<std::uint8_t> sectors(kDiskSectorBytes * kAudioSectorsPerBlock);
  ASSERT_TRUE(reader.ReadSectors(first, kAudioSectorsPerBlock, sectors));
  std::vector<std::uint8_t> block;
  for (int s = 0; s < kAudioSectorsPerBlock; ++s) {
    const auto one = std::span(sectors).subspan(s * kDiskSectorBytes, kDiskSectorBytes);
    ASSERT_TRUE(IsAudioSector(one)) << s;
    block.insert(block.end(), one.begin() + 4, one.begin() + 4 + kAudioSectorBytes);
  }
  ASSERT_EQ(block.size(), kAudioBlockBytes);
  std::vector<std::int16_t> samples(kAudioBlockBytes);
  ASSERT_EQ(DecodeDiskAudio(block, samples), kAudioBlockBytes);

  // Eight samples a period at amplitude 8,000, the first block starting at phase 0; µ-law is
  // exact to a few percent of the value.
  constexpr double kTwoPi = 6.283185307179586;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double expected = 8000.0 * std::sin(kTwoPi * static_cast<double>(i % 8) / 8.0);
    EXPECT_NEAR(samples[i], expected, 8000.0 * 0.04) << i;
  }
}

}  // namespace
}  // namespace tessaly::media
