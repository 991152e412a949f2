#include "media/disk_medium.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tessaly::media {

bool WorkerMedium::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  if (lba < 0 || lba >= units_ || out.size() < kDiskSectorBytes) return false;
  return worker_.ReadSectors(lba, 1, out, timeoutMs_) == 1;
}

bool WorkerMedium::ReadBlock(std::int64_t block, std::span<std::uint8_t> out) {
  if (block < 0 || block >= units_ || out.size() < kCdBlockBytes) return false;
  return worker_.ReadCdBlockAt(block, out, timeoutMs_) == 1;
}

ReadAheadMedium::ReadAheadMedium(DiskReader& reader, std::int64_t units, std::size_t unitBytes,
                                 std::size_t windowBytes)
    : reader_(reader),
      units_(std::max<std::int64_t>(units, 0)),
      sizeBytes_(units_ * static_cast<std::int64_t>(unitBytes)),
      // Whole sectors and whole blocks: a multiple of 2048.
      window_(std::max<std::size_t>(windowBytes / kCdBlockBytes, 1) * kCdBlockBytes) {}

std::int64_t ReadAheadMedium::Hold(std::int64_t offsetBytes, std::size_t bytes) {
  const auto want = static_cast<std::int64_t>(bytes);
  if (offsetBytes < 0 || want > sizeBytes_ || offsetBytes > sizeBytes_ - want) return -1;
  const auto fits = [&] {
    return windowStart_ >= 0 && offsetBytes >= windowStart_ &&
           offsetBytes + want <= windowStart_ + static_cast<std::int64_t>(windowFill_);
  };
  if (!fits()) {
    const auto windowBytes = static_cast<std::int64_t>(window_.size());
    windowStart_ = offsetBytes / windowBytes * windowBytes;
    windowFill_ =
        static_cast<std::size_t>(std::min<std::int64_t>(windowBytes, sizeBytes_ - windowStart_));
    // A window is a whole number of sectors from a sector boundary.
    const int sectors = static_cast<int>(windowFill_ / kDiskSectorBytes);
    if (!reader_.ReadSectors(windowStart_ / kDiskSectorBytes, sectors, window_)) {
      windowStart_ = -1;
      windowFill_ = 0;
      return -1;
    }
    bytesRead_ += windowFill_;
    if (!fits()) return -1;
  }
  return offsetBytes - windowStart_;
}

bool ReadAheadMedium::Read(std::int64_t offsetBytes, std::span<std::uint8_t> out) {
  const std::int64_t at = Hold(offsetBytes, out.size());
  if (at < 0) return false;
  std::memcpy(out.data(), window_.data() + at, out.size());
  return true;
}

const std::uint8_t* ReadAheadMedium::ViewSectors(std::int64_t lba, int count, int& held) {
  held = 0;
  if (count < 1 || lba < 0 || lba > std::numeric_limits<std::int64_t>::max() / kDiskSectorBytes) {
    return nullptr;
  }
  const std::int64_t at = Hold(lba * kDiskSectorBytes, kDiskSectorBytes);
  if (at < 0) return nullptr;
  // The sectors the window holds from there on, at most `count`.
  const auto inWindow = static_cast<std::int64_t>(windowFill_) - at;
  held = static_cast<int>(std::min<std::int64_t>(count, inWindow / kDiskSectorBytes));
  return window_.data() + at;
}

bool ReadAheadMedium::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  if (lba < 0 || out.size() < kDiskSectorBytes ||
      lba > std::numeric_limits<std::int64_t>::max() / kDiskSectorBytes) {
    return false;
  }
  return Read(lba * kDiskSectorBytes, out.first(kDiskSectorBytes));
}

bool ReadAheadMedium::ReadBlock(std::int64_t block, std::span<std::uint8_t> out) {
  if (block < 0 || out.size() < kCdBlockBytes ||
      block > std::numeric_limits<std::int64_t>::max() / kCdBlockBytes) {
    return false;
  }
  return Read(block * kCdBlockBytes, out.first(kCdBlockBytes));
}

bool MemoryMedium::Read(std::int64_t offsetBytes, std::span<std::uint8_t> out) {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  const auto want = static_cast<std::int64_t>(out.size());
  if (offsetBytes < 0 || want > size || offsetBytes > size - want) return false;
  std::memcpy(out.data(), bytes_.data() + offsetBytes, out.size());
  return true;
}

bool MemoryMedium::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  if (lba == failAt_ || lba < 0 || lba >= Units() || out.size() < kDiskSectorBytes) return false;
  return Read(lba * static_cast<std::int64_t>(unitBytes_), out.first(kDiskSectorBytes));
}

bool MemoryMedium::ReadBlock(std::int64_t block, std::span<std::uint8_t> out) {
  if (block == failAt_ || block < 0 || block >= Units() || out.size() < kCdBlockBytes) {
    return false;
  }
  return Read(block * static_cast<std::int64_t>(unitBytes_), out.first(kCdBlockBytes));
}

}  // namespace tessaly::media
