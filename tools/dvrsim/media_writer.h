// Files and disks as a DVR leaves them: .dvr recordings (records back to back, no file header),
// raw hard-disk images (512-byte sectors; frames from LBA 70,656 in tagged sector framing,
// audio sectors between them) and backup CD-ROM images (2048-byte blocks carrying the stream
// framing across block boundaries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvrsim/frame_format.h"

namespace tessaly::dvrsim {

inline constexpr std::size_t kSectorBytes = 512;
inline constexpr std::size_t kCdBlockBytes = 2048;
inline constexpr std::uint32_t kRecordingAreaLba = 70656;
// Payload bytes a frame start sector and a continuation sector carry.
inline constexpr std::size_t kStartSectorPayload = 472;
inline constexpr std::size_t kContinuationPayload = 508;
inline constexpr std::size_t kAudioSectorBytes = 492;
inline constexpr int kAudioSectorsPerBlock = 8;

struct MediaOptions {
  int records = 100;
  int channels = 4;
  int resolutionCode = 0;
  VideoStandard standard = VideoStandard::kNtsc;
  ClockFields start{2008, 5, 27, 10, 15, 0};
  int garbageBytes = 0;       // before the first marker (.dvr, CD-ROM)
  bool truncateLast = false;  // .dvr: the last record stops after half its payload
  int audioEvery = 10;        // disk: 8 audio sectors after every N frames (0: none)
  int gapSectors = 0;         // disk: untagged sectors after every frame
  std::uint32_t firstLba = kRecordingAreaLba;  // disk: sector of the first frame
  // disk: every Nth frame carries kLongFramePayload bytes, more than a .dvr record holds
  // (0: none)
  int longEvery = 0;
};

// The payload of a long disk frame: a length word can announce it (W = 17,637), a .dvr record
// cannot hold it (at most 65,536 bytes).
inline constexpr int kLongFramePayload = 70000;

// One frame in the hard disk's framing: the start sector and its continuation sectors.  The
// header and payload are those of a stream record (payload already scrambled); on the disk the
// two bytes of every 16-bit word are exchanged.  The number of continuation sectors follows from
// the length word: S when R != 0, else S - 1.
std::vector<std::uint8_t> MakeDiskFrame(std::span<const std::uint8_t> header16,
                                        std::span<const std::uint8_t> payload);

// Eight audio sectors of a 1 kHz tone (8,000 samples/s, mu-law, bytes stored bit-reversed);
// `phase` carries the tone from block to block.
std::vector<std::uint8_t> MakeAudioSectors(int& phase);

std::uint8_t MuLawOf(int sample);
std::uint8_t ReverseBits(std::uint8_t byte);

// The stream records that the writers store: record i is channel i % channels, its time the
// start plus i / 10 seconds.  Appends to `out`; returns the offsets of the records.
std::vector<std::size_t> AppendMediaRecords(const MediaOptions& options,
                                            std::vector<std::uint8_t>& out);

// What a writer put down, for its caller to report.
struct MediaSummary {
  int records = 0;
  int audioBlocks = 0;
  std::uint64_t bytes = 0;
  int longRecords = 0;  // disk: frames of kLongFramePayload bytes
};

int WriteDvrFile(const std::string& path, const MediaOptions& options, MediaSummary& summary,
                 std::string& error);
int WriteDiskImage(const std::string& path, const MediaOptions& options, MediaSummary& summary,
                   std::string& error);
int WriteCdromImage(const std::string& path, const MediaOptions& options, MediaSummary& summary,
                    std::string& error);

}  // namespace tessaly::dvrsim
