// DVR disks in memory for the layout and scanner tests: a sparse hard disk written sector by
// sector in the recorder's framing, and CD-ROM images built from stream records.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "media/disk_medium.h"

namespace tessaly::media::testing {

// A hard disk of `sectors` sectors; every sector not written is zeros (untagged).
class HddImage final : public DiskMedium {
 public:
  explicit HddImage(std::int64_t sectors) : sectors_(sectors) {}

  // Writes `block` (16-byte header and payload, stream byte order) in the disk framing from
  // `lba`: the start sector, then the continuation sectors the length word asks for, every 16-bit
  // word byte-exchanged.  Payload bytes the sectors cannot carry are left out; sector room the
  // payload does not fill holds `pad`.  Returns the sector after the frame.
  std::int64_t PutFrame(std::int64_t lba, std::span<const std::uint8_t> block,
                        std::uint8_t pad = 0);
  // One audio sector: the tag, then 492 bytes as given.
  std::int64_t PutAudio(std::int64_t lba, std::span<const std::uint8_t> bytes);
  // A sector of arbitrary bytes.
  void PutSector(std::int64_t lba, std::span<const std::uint8_t> bytes);
  void FailAt(std::int64_t lba) { failing_.insert(lba); }
  // Sectors read so far, in the order they were asked for.
  const std::vector<std::int64_t>& Reads() const { return reads_; }

  std::int64_t Units() const override { return sectors_; }
  bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) override;
  bool ReadBlock(std::int64_t, std::span<std::uint8_t>) override { return false; }

 private:
  std::int64_t sectors_;
  std::map<std::int64_t, std::vector<std::uint8_t>> written_;
  std::set<std::int64_t> failing_;
  std::vector<std::int64_t> reads_;
};

// The payload bytes the disk framing carries for a length word: 472 + 508 × n.
std::size_t CarriedPayload(std::uint16_t lengthWord);

}  // namespace tessaly::media::testing
