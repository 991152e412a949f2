#include "media/cdrom_layout.h"

#include <algorithm>
#include <cstring>

namespace tessaly::media {
namespace {

constexpr std::size_t kFrameBufferBytes = kCdMaxFrameBytes;

}  // namespace

std::ptrdiff_t FindRecordStart(std::span<const std::uint8_t> bytes, std::size_t from) {
  if (bytes.size() < kCdMarkerBytes) return -1;
  const std::size_t last = bytes.size() - kCdMarkerBytes;
  for (std::size_t i = from; i <= last; ++i) {
    if (bytes[i] != 0xFF) continue;
    std::size_t run = 1;
    while (run < video::kSyncLength && bytes[i + run] == 0xFF) ++run;
    if (run < video::kSyncLength) {
      i += run - 1;  // no run of sixteen starts before the byte that broke this one
      continue;
    }
    if (bytes[i + 16] == video::kHeaderMagic && bytes[i + 17] == video::kHeaderMagic) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

CdromLayout::CdromLayout(DiskMedium& medium)
    : medium_(medium), frame_(std::make_unique<std::uint8_t[]>(kFrameBufferBytes)) {}

void CdromLayout::SeekByte(std::int64_t offset) {
  offset = std::max<std::int64_t>(offset, 0);
  const auto block = static_cast<std::int64_t>(kCdBlockBytes);
  nextBlock_ = offset / block;
  skipFirst_ = static_cast<std::size_t>(offset % block);
  windowFill_ = 0;
  searchFrom_ = 0;
  windowStart_ = offset - static_cast<std::int64_t>(skipFirst_);
}

bool CdromLayout::LoadNextBlock(std::int64_t& errorPosition, bool& end) {
  end = false;
  if (nextBlock_ < 0 || nextBlock_ >= medium_.Units()) {
    end = true;
    return false;
  }
  // Keep the last 17 bytes of what was searched, and where the search stood within them.
  std::size_t carry = std::min(windowFill_, kCdCarryBytes);
  std::size_t from = skipFirst_;
  if (carry > 0) {
    const std::size_t dropped = windowFill_ - carry;
    std::memmove(window_.data(), window_.data() + dropped, carry);
    from = searchFrom_ > dropped ? searchFrom_ - dropped : 0;
  }
  if (!medium_.ReadBlock(nextBlock_, std::span(window_).subspan(carry, kCdBlockBytes))) {
    errorPosition = nextBlock_;
    windowFill_ = carry;
    return false;
  }
  ++blocksRead_;
  windowStart_ = nextBlock_ * static_cast<std::int64_t>(kCdBlockBytes) -
                 static_cast<std::int64_t>(carry);
  windowFill_ = carry + kCdBlockBytes;
  searchFrom_ = from;
  skipFirst_ = 0;
  ++nextBlock_;
  return true;
}

CdStep CdromLayout::Step() {
  CdStep out;
  bool end = false;
  std::ptrdiff_t at = -1;
  for (int blocks = 0; at < 0; ++blocks) {
    if (windowFill_ > 0) {
      at = FindRecordStart(std::span(window_).first(windowFill_), searchFrom_);
      if (at >= 0) break;
    }
    if (blocks == kBlockSearchBlocks) return out;  // kNotFound
    if (!LoadNextBlock(out.errorPosition, end)) {
      out.kind = end ? CdStepKind::kEnd : CdStepKind::kReadError;
      return out;
    }
  }
  ++starts_;
  const std::int64_t headerOffset = windowStart_ + at + static_cast<std::int64_t>(video::kSyncLength);
  out.frame.start = headerOffset / static_cast<std::int64_t>(kCdBlockBytes);
  std::uint8_t* frame = frame_.get();
  const std::size_t headerAt = static_cast<std::size_t>(at) + video::kSyncLength;
  // What follows the marker in the window; the rest comes block by block.
  std::size_t gathered = std::min(windowFill_ - headerAt, video::kHeaderLength);
  std::memcpy(frame, window_.data() + headerAt, gathered);
  const auto gatherTo = [&](std::size_t target, std::size_t firstFrom) {
    if (gathered < target) {
      const std::size_t take = std::min(windowFill_ - firstFrom, target - gathered);
      std::memcpy(frame + gathered, window_.data() + firstFrom, take);
      gathered += take;
    }
    while (gathered < target) {
      if (!LoadNextBlock(out.errorPosition, end)) {
        out.kind = end ? CdStepKind::kEnd : CdStepKind::kReadError;
        return false;
      }
      const std::size_t take = std::min<std::size_t>(kCdBlockBytes, target - gathered);
      std::memcpy(frame + gathered, window_.data() + (windowFill_ - kCdBlockBytes), take);
      gathered += take;
    }
    return true;
  };
  if (!gatherTo(video::kHeaderLength, windowFill_)) return out;
  const video::FrameHeader header = video::ReadFrameHeader(frame);
  const std::int64_t need =
      static_cast<std::int64_t>(video::kHeaderLength) + header.payloadLength;
  if (header.payloadLength < 0 || need > static_cast<std::int64_t>(kCdMaxFrameBytes)) {
    // Not read; the search goes on after the record it announces (or, for no payload, after its
    // magic).
    SeekByte(header.payloadLength < 0 ? headerOffset + 2 : headerOffset + need);
    out.kind = CdStepKind::kSkipped;
    return out;
  }
  // The header's bytes that were in the window when it was found are followed by the window's.
  const std::size_t from =
      static_cast<std::size_t>(headerOffset + static_cast<std::int64_t>(gathered) - windowStart_);
  if (!gatherTo(static_cast<std::size_t>(need), from)) return out;
  // The search goes on at the byte after the frame, in the window that holds it.
  const std::int64_t frameEnd = headerOffset + need;
  searchFrom_ = static_cast<std::size_t>(frameEnd - windowStart_);
  out.kind = CdStepKind::kFrame;
  out.frame.header = header;
  out.frame.record = std::span<const std::uint8_t>(frame, static_cast<std::size_t>(need));
  out.frame.display = out.frame.record;
  return out;
}

}  // namespace tessaly::media
