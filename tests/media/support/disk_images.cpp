#include "support/disk_images.h"

#include <algorithm>
#include <cstring>

#include "media/hdd_layout.h"

namespace tessaly::media::testing {
namespace {

void Exchange(std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
  for (std::size_t j = from; j + 1 < from + count; j += 2) std::swap(bytes[j], bytes[j + 1]);
}

}  // namespace

std::size_t CarriedPayload(std::uint16_t lengthWord) {
  return kHddStartPayload +
         kHddContinuationPayload * static_cast<std::size_t>(HddContinuationSectors(lengthWord));
}

std::int64_t HddImage::PutFrame(std::int64_t lba, std::span<const std::uint8_t> block,
                                std::uint8_t pad) {
  const auto word = static_cast<std::uint16_t>((block[2] << 8) | block[3]);
  const int n = HddContinuationSectors(word);
  std::vector<std::uint8_t> payload(block.begin() + 16, block.end());
  payload.resize(CarriedPayload(word), pad);
  std::vector<std::uint8_t> start(kDiskSectorBytes, 0x33);
  start[0] = 0x55;
  start[1] = 0xAA;
  std::copy_n(block.begin(), 16, start.begin() + 24);
  Exchange(start, 24, 16);
  std::copy_n(payload.begin(), kHddStartPayload, start.begin() + 40);
  Exchange(start, 40, kHddStartPayload);
  PutSector(lba, start);
  for (int k = 0; k < n; ++k) {
    std::vector<std::uint8_t> sector(kDiskSectorBytes, 0x44);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(kHddStartPayload +
                                                              kHddContinuationPayload * k),
                kHddContinuationPayload, sector.begin() + 4);
    Exchange(sector, 4, kHddContinuationPayload);
    PutSector(lba + 1 + k, sector);
  }
  return lba + 1 + n;
}

std::int64_t HddImage::PutAudio(std::int64_t lba, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> sector(kDiskSectorBytes, 0);
  sector[0] = 0xAA;
  sector[1] = 0x55;
  sector[2] = 0xAA;
  sector[3] = 0x55;
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), kHddAudioBytes),
              sector.begin() + 4);
  PutSector(lba, sector);
  return lba + 1;
}

void HddImage::PutSector(std::int64_t lba, std::span<const std::uint8_t> bytes) {
  auto& sector = written_[lba];
  sector.assign(kDiskSectorBytes, 0);
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), kDiskSectorBytes),
              sector.begin());
}

bool HddImage::ReadSector(std::int64_t lba, std::span<std::uint8_t> out) {
  reads_.push_back(lba);
  if (lba < 0 || lba >= sectors_ || failing_.count(lba) != 0) return false;
  const auto it = written_.find(lba);
  if (it == written_.end()) {
    std::memset(out.data(), 0, kDiskSectorBytes);
  } else {
    std::memcpy(out.data(), it->second.data(), kDiskSectorBytes);
  }
  return true;
}

}  // namespace tessaly::media::testing
