// DiskFrame: one video frame as a disk layout assembled it, in the byte order of the AV stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "video/frame_header.h"

namespace tessaly::media {

// 0x55 0xAA ... frames start at this sector of a DVR hard disk; lower sectors hold no video.
inline constexpr std::int64_t kRecordingAreaLba = 70656;

struct DiskFrame {
  video::FrameHeader header;
  // The header and its L payload bytes, 16 + L bytes: what a .dvr file records.
  std::span<const std::uint8_t> record;
  // What the frame is shown with: a hard disk hands the decoder 508 × n + 468 bytes of a frame
  // with n continuation sectors, a CD-ROM the record.  Never more than `buffer` holds.
  std::span<const std::uint8_t> display;
  std::int64_t start = 0;  // sector or block where the frame starts
};

}  // namespace tessaly::media
