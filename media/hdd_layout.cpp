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

bool IsFrameStart(const std::uint8_t* s) {
  return s[0] == 0x55 && s[1] == 0xAA;
}

bool IsAudio(const std::uint8_t* s) {
  return s[0] == 0xAA && s[1] == 0x55 && s[2] == 0xAA && s[3] == 0x55;
}

// Every byte pass of an assembling scan goes through here: where the compiler can build the
// function twice, the machine's AVX2 form is taken when it has one.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TESSALY_EXCHANGE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TESSALY_EXCHANGE_CLONES
#define TESSALY_EXCHANGE_CLONES
#endif

// Copies `count` bytes (an even number) with the two bytes of every 16-bit word exchanged.  A
// word rotated by eight bits is the word with its bytes exchanged, whatever the machine's byte
// order, so 32 bytes go at a time as one vector of sixteen words (two SSE2 or NEON registers,
// one AVX2 register), then eight at a time, then word by word.
__attribute__((always_inline)) inline void CopyExchangedInline(std::uint8_t* to,
                                                               const std::uint8_t* from,
                                                               std::size_t count) {
  using Words = std::uint16_t __attribute__((vector_size(32)));
  std::size_t j = 0;
  for (; j + sizeof(Words) <= count; j += sizeof(Words)) {
    Words w;
    std::memcpy(&w, from + j, sizeof w);
    w = (w << 8) | (w >> 8);
    std::memcpy(to + j, &w, sizeof w);
  }
  constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
  for (; j + 8 <= count; j += 8) {
    std::uint64_t v;
    std::memcpy(&v, from + j, 8);
    v = ((v & kLow) << 8) | ((v >> 8) & kLow);
    std::memcpy(to + j, &v, 8);
  }
  for (; j + 1 < count; j += 2) {
    to[j] = from[j + 1];
    to[j + 1] = from[j];
  }
}

TESSALY_EXCHANGE_CLONES void CopyExchanged(std::uint8_t* to, const std::uint8_t* from,
                                           std::size_t count) {
  CopyExchangedInline(to, from, count);
}

// The payload of `count` continuation sectors back to back from `sectors`, exchanged, to `to`.
TESSALY_EXCHANGE_CLONES void CopyContinuations(std::uint8_t* to, const std::uint8_t* sectors,
                                               int count) {
  for (int i = 0; i < count; ++i) {
    CopyExchangedInline(to, sectors + kContinuationOffset, kHddContinuationPayload);
    to += kHddContinuationPayload;
    sectors += kDiskSectorBytes;
  }
}

}  // namespace

int HddContinuationSectors(std::uint16_t lengthWord) {
  const int sectors = lengthWord >> 7;
  if ((lengthWord & 0x7F) != 0) return sectors;
  return std::max(0, sectors - 1);
}

HddLayout::HddLayout(DiskMedium& medium)
    : medium_(medium),
      units_(medium.Units()),
      frame_(std::make_unique<std::uint8_t[]>(kFrameBufferBytes)) {}

const std::uint8_t* HddLayout::Read(std::int64_t lba) {
  int held = 0;
  return ReadRun(lba, 1, held);
}

const std::uint8_t* HddLayout::ReadRun(std::int64_t lba, int count, int& held) {
  if (const std::uint8_t* view = medium_.ViewSectors(lba, count, held)) {
    current_ = view + static_cast<std::size_t>(held - 1) * kDiskSectorBytes;
    return view;
  }
  held = 0;
  if (!medium_.ReadSector(lba, sector_)) return nullptr;
  held = 1;
  return current_ = sector_.data();
}

HddLayout::Search HddLayout::FindTaggedSector(int step, std::int64_t& errorPosition) {
  for (int tries = 0; tries < kTagSearchSectors; ++tries) {
    std::int64_t p = position_;
    if (p < 1) p = kRecordingAreaLba;
    // Backward from past the end (the Last button) begins at the last sector.
    if (step < 0 && p >= units_) p = units_ - 1;
    // Nothing lies past the disk, and nothing is recorded below the recording area.
    if (p >= units_ || (step < 0 && p < kRecordingAreaLba)) {
      position_ = p;
      return Search::kEnd;
    }
    const std::uint8_t* sector = Read(p);
    if (sector == nullptr) {
      position_ = p;
      errorPosition = p;
      return Search::kReadError;
    }
    ++sectorsRead_;
    position_ = p + step;
    if (IsFrameStart(sector) || IsAudio(sector)) {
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
  if (IsFrameStart(current_)) return ReadFrame();
  out.kind = HddStepKind::kAudio;
  out.audio = std::span<const std::uint8_t>(current_ + 4, kHddAudioBytes);
  return out;
}

HddStep HddLayout::ReadFrame() {
  HddStep out;
  const std::int64_t start = position_ - 1;
  std::uint8_t* frame = frame_.get();
  CopyExchanged(frame, current_ + kHeaderOffset, video::kHeaderLength);
  const video::FrameHeader header = video::ReadFrameHeader(frame);
  int n = HddContinuationSectors(header.lengthWord);
  out.continuations = n;
  if (!header.magicOk || header.payloadLength < 0) {
    out.kind = HddStepKind::kSkipped;
    return out;
  }
  // Stream byte order for every payload byte the sectors carry.
  CopyExchanged(frame + video::kHeaderLength, current_ + kStartPayloadOffset, kHddStartPayload);
  std::size_t carried = kHddStartPayload;
  if (!assemble_ && n > 1) {
    // Only the frame's last sector is read: it shows the frame is whole on the disk.  (With the
    // headless scan's read-ahead, a window is no shorter than the longest frame, so every window
    // a frame touches is still read.)
    position_ += n - 1;
    n = 1;
  }
  // The continuation sectors in runs of what the medium holds at once (a read-ahead window
  // holds the whole frame but where the frame crosses into the next window).
  std::uint8_t* to = frame + video::kHeaderLength + carried;
  for (int k = 0; k < n;) {
    const std::int64_t p = position_;
    if (p >= units_) {
      out.kind = HddStepKind::kEnd;
      return out;
    }
    int held = 0;
    const std::uint8_t* sectors =
        ReadRun(p, static_cast<int>(std::min<std::int64_t>(n - k, units_ - p)), held);
    if (sectors == nullptr) {
      out.kind = HddStepKind::kReadError;
      out.errorPosition = p;
      return out;
    }
    sectorsRead_ += static_cast<std::uint64_t>(held);
    position_ = p + held;
    k += held;
    if (!assemble_) continue;
    CopyContinuations(to, sectors, held);
    to += kHddContinuationPayload * static_cast<std::size_t>(held);
  }
  carried = static_cast<std::size_t>(to - (frame + video::kHeaderLength));
  out.kind = HddStepKind::kFrame;
  out.frame.header = header;
  out.frame.start = start;
  if (!assemble_) {
    out.frame.record = std::span<const std::uint8_t>(frame, video::kHeaderLength);
    return out;
  }
  // The record's bytes beyond what the sectors carried are zero.
  const std::size_t recordLength =
      video::kHeaderLength + static_cast<std::size_t>(header.payloadLength);
  const std::size_t assembled = video::kHeaderLength + carried;
  if (recordLength > assembled) std::memset(frame + assembled, 0, recordLength - assembled);
  const std::size_t displayLength = kHddContinuationPayload * static_cast<std::size_t>(n) + 468;
  out.frame.record = std::span<const std::uint8_t>(frame, recordLength);
  out.frame.display = std::span<const std::uint8_t>(frame, displayLength);
  return out;
}

}  // namespace tessaly::media
