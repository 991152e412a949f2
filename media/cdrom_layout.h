// CdromLayout: a DVR backup CD-ROM, walked block by block (2048 bytes).  The disc carries the
// stream framing of a .dvr file — sixteen 0xFF bytes, a 16-byte header beginning 0xAA 0xAA, the
// payload — in stream byte order, with records running across block boundaries.
//
// A record start is the sync run followed by the two magic bytes: 18 bytes.  Each block is
// searched together with the last 17 bytes of the block before it, so a start that straddles a
// block boundary is found exactly once (in the later block) and no byte past the data read is
// looked at.  After a frame, the search goes on from the byte after it.
//
// A frame of more than 128,000 bytes (header and payload) is skipped without being read, as is
// one whose length word announces no payload; the scan goes on after it.  A frame cut by the end
// of the disc or by a block that cannot be read is dropped.  CD-ROMs are only read forward.
//
// Threads: one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "media/disk_frame.h"
#include "media/disk_medium.h"

namespace tessaly::media {

inline constexpr int kBlockSearchBlocks = 500;
inline constexpr std::size_t kCdMarkerBytes = 18;  // 16 × 0xFF, 0xAA, 0xAA
inline constexpr std::size_t kCdCarryBytes = kCdMarkerBytes - 1;
inline constexpr std::size_t kCdMaxFrameBytes = 128000;

enum class CdStepKind {
  kFrame,      // CdStep::frame
  kSkipped,    // a record start whose frame is too long or announces no payload
  kNotFound,   // no record start within the search bound
  kEnd,        // the end of the disc
  kReadError,  // CdStep::errorPosition could not be read
};

struct CdStep {
  CdStepKind kind = CdStepKind::kNotFound;
  DiskFrame frame;
  std::int64_t errorPosition = -1;
};

// The offset of the first record start in `bytes` at or after `from`, or −1; only starts whose
// 18 bytes lie inside `bytes` count.
std::ptrdiff_t FindRecordStart(std::span<const std::uint8_t> bytes, std::size_t from);

class CdromLayout {
 public:
  explicit CdromLayout(DiskMedium& medium);

  // The next block to read.
  std::int64_t Position() const { return nextBlock_; }
  // Starts the search at the beginning of block `block`.
  void SetPosition(std::int64_t block) { SeekByte(block * static_cast<std::int64_t>(kCdBlockBytes)); }
  std::int64_t Units() const { return medium_.Units(); }
  std::uint64_t BlocksRead() const { return blocksRead_; }
  std::uint64_t RecordStarts() const { return starts_; }

  // Finds the next record start (reading at most 500 blocks) and assembles its frame.  The
  // frame's spans are valid until the next call.
  CdStep Step();

 private:
  // The search goes on at byte `offset` of the disc.
  void SeekByte(std::int64_t offset);
  bool LoadNextBlock(std::int64_t& errorPosition, bool& end);

  DiskMedium& medium_;
  std::int64_t nextBlock_ = 0;
  // The carried bytes of the previous block followed by the last block read.
  std::array<std::uint8_t, kCdCarryBytes + kCdBlockBytes> window_{};
  std::size_t windowFill_ = 0;
  std::int64_t windowStart_ = 0;  // disc offset of window_[0]
  std::size_t searchFrom_ = 0;    // window offset where the search goes on
  std::size_t skipFirst_ = 0;     // bytes of the next block before the search position
  std::unique_ptr<std::uint8_t[]> frame_;
  std::uint64_t blocksRead_ = 0;
  std::uint64_t starts_ = 0;
};

}  // namespace tessaly::media
