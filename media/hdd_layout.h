// HddLayout: a DVR hard disk as the recorder left it, walked sector by sector.
//
// From LBA 70,656 on, a sector that begins 0x55 0xAA starts a video frame: bytes 24..39 are the
// 16-byte frame header and bytes 40..511 the first 472 payload bytes, the two bytes of every
// 16-bit word exchanged.  The continuation sectors that follow carry 508 payload bytes each from
// byte 4; with the header's length word W, S = W >> 7 and R = W & 0x7F, there are S of them
// when R is not 0 and S − 1 when R is 0.  A sector that begins 0xAA 0x55 0xAA 0x55 holds 492
// audio bytes (bit-reversed µ-law) from byte 4.  Every other sector is skipped.
//
// The position is the next sector to read; after a frame it is the sector after the frame's
// last one.  A search reads at most 500 sectors.  A backward step finds three tagged sectors
// below the position and plays the third forward: from just after a frame, the one two frames
// back.  Backward, nothing below the recording area is read.
//
// The frame record keeps the length the header announces (16 + L bytes): payload bytes the
// sectors did not carry are zero, never left over from an earlier frame.  A frame cut by the end
// of the disk, or by a sector that cannot be read, is dropped.
//
// Threads: one thread at a time (the scanner's, or the GUI's for a step while no scan runs).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "media/disk_frame.h"
#include "media/disk_medium.h"

namespace tessaly::media {

inline constexpr int kTagSearchSectors = 500;
inline constexpr std::size_t kHddStartPayload = 472;
inline constexpr std::size_t kHddContinuationPayload = 508;
inline constexpr std::size_t kHddAudioBytes = 492;

enum class HddStepKind {
  kFrame,      // a frame was assembled: HddStep::frame
  kAudio,      // an audio sector: HddStep::audio
  kSkipped,    // a frame start sector whose header is no frame header
  kNotFound,   // no tagged sector within the search bound
  kEnd,        // the end of the disk (or, backward, the start of the recording area)
  kReadError,  // HddStep::errorPosition could not be read
};

struct HddStep {
  HddStepKind kind = HddStepKind::kNotFound;
  DiskFrame frame;                      // kFrame
  std::span<const std::uint8_t> audio;  // kAudio: the 492 audio bytes as stored
  std::int64_t errorPosition = -1;      // kReadError
  // Number of continuation sectors of a frame start sector; the display length follows from it.
  int continuations = 0;
};

// Continuation sectors a length word announces: S when R is not 0, S − 1 when R is 0 (none for
// a word below 128).
int HddContinuationSectors(std::uint16_t lengthWord);

class HddLayout {
 public:
  explicit HddLayout(DiskMedium& medium);

  std::int64_t Position() const { return position_; }
  void SetPosition(std::int64_t position) { position_ = position; }
  std::int64_t Units() const { return units_; }
  // Sectors read and tagged sectors seen since the layout was made.
  std::uint64_t SectorsRead() const { return sectorsRead_; }
  std::uint64_t TaggedSectors() const { return tagged_; }

  // Off: a frame's continuation sectors are read but not assembled, and its record holds the
  // header alone (a scan that only counts frames).  On at creation.
  void SetAssemble(bool assemble) { assemble_ = assemble; }

  // Steps forward (+1) or backward (−1) to the next tagged sector and assembles what it starts.
  // The step's spans are valid until the next call.
  HddStep Step(int step);

 private:
  enum class Search { kFound, kNotFound, kEnd, kReadError };
  Search FindTaggedSector(int step, std::int64_t& errorPosition);
  HddStep ReadFrame();

  DiskMedium& medium_;
  const std::int64_t units_;  // a medium keeps its size
  std::int64_t position_ = 0;
  // The sector last read: in sector_, or in the medium's own buffer.
  const std::uint8_t* Read(std::int64_t lba);
  // Up to `count` sectors from `lba` back to back, their number in `held`; the last of them
  // becomes the sector last read.
  const std::uint8_t* ReadRun(std::int64_t lba, int count, int& held);
  std::array<std::uint8_t, kDiskSectorBytes> sector_{};
  const std::uint8_t* current_ = sector_.data();
  std::unique_ptr<std::uint8_t[]> frame_;  // allocated once: the longest frame a header allows
  bool assemble_ = true;
  std::uint64_t sectorsRead_ = 0;
  std::uint64_t tagged_ = 0;
};

}  // namespace tessaly::media
