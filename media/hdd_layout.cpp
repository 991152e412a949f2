#include "media/hdd_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessaly::media {
namespace {

// The longest frame a length word can announce (W = 0xFFFF), header included; it is also longer
// than the 472 + 508 × 511 payload bytes the most continuation sectors carry.
constexpr std::size_t kFrameBufferBytes =
    video::kHeaderLength + static_cast<std::size_t>((511 * 128 + 127) * 4 - 548);
static_assert(kFrameBufferBytes >=
              video::kHeaderLength + kHddStartPayload + kHddContinuationPayload * 511);

constexpr std::size_t kHeaderOffset = 24;
constexpr std::size_t kStartPayloadOffset = 40;
constexpr std::size_t kContinuationOffset = 4;

bool IsFrameStart(std::span<const std::uint8_t> s) {
  return s[0] == 0x55 && s[1] == 0xAA;
}

bool IsAudio(std::span<const std::uint8_t> s) {
  return s[0] == 0xAA && s[1] == 0x55 && s[2] == 0xAA && s[3] == 0x55;
}

void ExchangePairs(std::uint8_t* bytes, std::size_t count) {
  for (std::size_t j = 0; j + 1 < count; j += 2) std::swap(bytes[j], bytes[j + 1]);
}

}  // namespace

int HddContinuationSectors(std::uint16_t lengthWord) {
  const int sectors = lengthWord >> 7;
  if ((lengthWord & 0x7F) != 0) return sectors;
  return std::max(0, sectors - 1);
}

HddLayout::HddLayout(DiskMedium& medium)
    : medium_(medium), frame_(std::make_unique<std::uint8_t[]>(kFrameBufferBytes)) {}

HddLayout::Search HddLayout::FindTaggedSector(int step, std::int64_t& errorPosition) {
  for (int tries = 0; tries < kTagSearchSectors; ++tries) {
    std::int64_t p = position_;
    if (p < 1) p = kRecordingAreaLba;
    // Backward from past the end (the Last button) begins at the last sector.
    if (step < 0 && p >= medium_.Units()) p = medium_.Units() - 1;
    // Nothing lies past the disk, and nothing is recorded below the recording area.
    if (p >= medium_.Units() || (step < 0 && p < kRecordingAreaLba)) {
      position_ = p;
      return Search::kEnd;
    }
    if (!medium_.ReadSector(p, sector_)) {
      position_ = p;
      errorPosition = p;
      return Search::kReadError;
    }
    ++sectorsRead_;
    position_ = p + step;
    if (IsFrameStart(sector_) || IsAudio(sector_)) {
      ++tagged_;
      return Search::kFound;
    }
  }
  return Search::kNotFound;
}

HddStep HddLayout::Step(int step) {
  step = step < 0 ? -1 : 1;
  HddStep out;
  const auto kindOf = [](Search search) {
    switch (search) {
      case Search::kNotFound:
        return HddStepKind::kNotFound;
      case Search::kEnd:
        return HddStepKind::kEnd;
      default:
        return HddStepKind::kReadError;
    }
  };
  // A backward step takes three tagged sectors: the one the position just passed, the one before
  // it, and the one to show.
  const int finds = step < 0 ? 3 : 1;
  for (int i = 0; i < finds; ++i) {
    const Search search = FindTaggedSector(step, out.errorPosition);
    if (search != Search::kFound) {
      out.kind = kindOf(search);
      return out;
    }
  }
  // The tagged sector is played forward from the sector after it.
  if (step < 0) position_ += 2;
  if (IsFrameStart(sector_)) return ReadFrame();
  out.kind = HddStepKind::kAudio;
  out.audio = std::span<const std::uint8_t>(sector_).subspan(4, kHddAudioBytes);
  return out;
}

HddStep HddLayout::ReadFrame() {
  HddStep out;
  const std::int64_t start = position_ - 1;
  std::uint8_t* frame = frame_.get();
  std::memcpy(frame, sector_.data() + kHeaderOffset, video::kHeaderLength);
  ExchangePairs(frame, video::kHeaderLength);
  const video::FrameHeader header = video::ReadFrameHeader(frame);
  const int n = HddContinuationSectors(header.lengthWord);
  out.continuations = n;
  if (!header.magicOk || header.payloadLength < 0) {
    out.kind = HddStepKind::kSkipped;
    return out;
  }
  std::memcpy(frame + video::kHeaderLength, sector_.data() + kStartPayloadOffset,
              kHddStartPayload);
  std::size_t carried = kHddStartPayload;
  for (int k = 0; k < n; ++k) {
    const std::int64_t p = position_;
    if (p >= medium_.Units()) {
      out.kind = HddStepKind::kEnd;
      return out;
    }
    if (!medium_.ReadSector(p, sector_)) {
      out.kind = HddStepKind::kReadError;
      out.errorPosition = p;
      return out;
    }
    ++sectorsRead_;
    position_ = p + 1;
    std::memcpy(frame + video::kHeaderLength + carried, sector_.data() + kContinuationOffset,
                kHddContinuationPayload);
    carried += kHddContinuationPayload;
  }
  // Stream byte order for every payload byte the sectors carried; the record's bytes beyond
  // them are zero.
  ExchangePairs(frame + video::kHeaderLength, carried);
  const std::size_t recordLength =
      video::kHeaderLength + static_cast<std::size_t>(header.payloadLength);
  const std::size_t assembled = video::kHeaderLength + carried;
  if (recordLength > assembled) std::memset(frame + assembled, 0, recordLength - assembled);
  const std::size_t displayLength = kHddContinuationPayload * static_cast<std::size_t>(n) + 468;
  out.kind = HddStepKind::kFrame;
  out.frame.header = header;
  out.frame.record = std::span<const std::uint8_t>(frame, recordLength);
  out.frame.display = std::span<const std::uint8_t>(frame, displayLength);
  out.frame.start = start;
  return out;
}

}  // namespace tessaly::media
