// The two DVR disk layouts walked over arbitrary disks.  The first byte picks the layout and the
// steps; the rest is the disk (for a hard disk, its sectors from the recording area on).  Whatever
// the bytes, every read stays inside the disk, and every frame handed out is as long as its
// header says and lies inside the layout's buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "media/cdrom_layout.h"
#include "media/hdd_layout.h"

namespace {

using tessaly::media::kRecordingAreaLba;

// Sector p of the disk is byte (p − 70,656) × 512 of the input; lower sectors read as zeros.
class FuzzDisk final : public tessaly::media::DiskMedium {
 public:
  FuzzDisk(std::span<const std::uint8_t> bytes, std::size_t unit, std::int64_t base)
      : bytes_(bytes), unit_(unit), base_(base) {}
  std::int64_t Units() const override {
    return base_ + static_cast<std::int64_t>(bytes_.size() / unit_);
  }
  bool ReadSector(std::int64_t lba, std::span<std::uint8_t> out) override {
    return Read(lba, out.first(512));
  }
  bool ReadBlock(std::int64_t block, std::span<std::uint8_t> out) override {
    return Read(block, out.first(2048));
  }

 private:
  bool Read(std::int64_t unit, std::span<std::uint8_t> out) {
    if (unit < 0 || unit >= Units() || out.size() != unit_) std::abort();
    if (unit < base_) {
      std::memset(out.data(), 0, out.size());
    } else {
      std::memcpy(out.data(), bytes_.data() + static_cast<std::size_t>(unit - base_) * unit_,
                  unit_);
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t unit_;
  std::int64_t base_;
};

void CheckFrame(const tessaly::media::DiskFrame& frame) {
  if (frame.record.size() != 16 + static_cast<std::size_t>(frame.header.payloadLength)) {
    std::abort();
  }
  if (frame.record.empty() || frame.display.empty()) std::abort();
  // Touch every byte: a span past the buffer shows under the address sanitizer.
  unsigned sum = 0;
  for (const std::uint8_t b : frame.record) sum += b;
  for (const std::uint8_t b : frame.display) sum += b;
  if (sum == 0xFFFFFFFFu) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const std::span<const std::uint8_t> disk(data + 1, size - 1);
  if (control & 1) {
    FuzzDisk medium(disk, 2048, 0);
    tessaly::media::CdromLayout layout(medium);
    for (int i = 0; i < 64; ++i) {
      const tessaly::media::CdStep step = layout.Step();
      if (step.kind == tessaly::media::CdStepKind::kFrame) CheckFrame(step.frame);
      if (step.kind == tessaly::media::CdStepKind::kEnd) break;
    }
    return 0;
  }
  FuzzDisk medium(disk, 512, kRecordingAreaLba);
  tessaly::media::HddLayout layout(medium);
  for (int i = 0; i < 64; ++i) {
    // Mostly forward; bits of the control byte put in backward steps.
    const int step = ((control >> (1 + i % 7)) & 1) != 0 && i % 3 == 0 ? -1 : 1;
    const tessaly::media::HddStep result = layout.Step(step);
    if (result.kind == tessaly::media::HddStepKind::kFrame) CheckFrame(result.frame);
    if (result.kind == tessaly::media::HddStepKind::kAudio && result.audio.size() != 492) {
      std::abort();
    }
  }
  return 0;
}
