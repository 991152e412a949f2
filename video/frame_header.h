// The video frame record: sixteen 0xFF sync bytes, the 16-byte frame header and the payload.
// The same record travels on the AV stream, sits unchanged in .dvr files and, inside its own
// sector framing, on the DVR disk.
//
// Header (bit 7 is the most significant bit of a byte):
//   0, 1     magic 0xAA 0xAA
//   2, 3     length word W, big-endian
//   4        bits 6..0 year - 2000
//   5        bits 7..4 month
//   6        bits 7..3 day, bits 2..0 hour bits 4..2
//   7        bits 7..6 hour bits 1..0
//   8        bits 7..2 minute, bits 1..0 second bits 5..4
//   9        bits 7..4 second bits 3..0, bit 3 event A, bit 2 event B, bit 1 event C
//   10       bit 7 odd field, bits 6..3 channel
//   12       bits 5..3 picture mode (0/1 one picture, 3 two channels side by side)
//   14       bits 7..6 resolution code (0 = 720, 1 = 640, 2 = 368, 3 = 320 pixels wide)
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly::video {

inline constexpr std::size_t kSyncLength = 16;
inline constexpr std::uint8_t kSyncByte = 0xFF;
inline constexpr std::size_t kHeaderLength = 16;
inline constexpr std::uint8_t kHeaderMagic = 0xAA;
inline constexpr int kMaxPayloadLength = 65536;
// Header and the longest payload a header can announce.
inline constexpr std::size_t kMaxRecordLength = kHeaderLength + kMaxPayloadLength;

// The fields of one header, read byte by byte; no validation beyond the bit layout.
struct FrameHeader {
  bool magicOk = false;
  std::uint16_t lengthWord = 0;
  int payloadLength = 0;  // may be negative or too large; see PayloadLengthFromWord
  int year = 2000;        // 2000..2127
  int month = 0;          // 0..15 as stored
  int day = 0;            // 0..31
  int hour = 0;           // 0..31
  int minute = 0;         // 0..63
  int second = 0;         // 0..63
  bool eventA = false;
  bool eventB = false;
  bool eventC = false;
  bool oddField = false;
  int channel = 0;         // 0..15
  int pictureMode = 0;     // 0..7
  int resolutionCode = 0;  // 0..3
};

// The payload length a length word announces: with S = W >> 7 (the 512-byte disk sectors the
// record spans) and R = W & 0x7F, S * 512 - 32 when R is 0, else (S * 128 + R) * 4 - 548.
int PayloadLengthFromWord(std::uint16_t lengthWord);

// Reads the 16 header bytes at `bytes`.
FrameHeader ReadFrameHeader(const std::uint8_t* bytes);

// Picture width for a resolution code, or -1 for a code that has none.
int WidthForResolution(int resolutionCode);

// The channel check against the unit's channel count: 8- and 9-channel units number their
// channels below the count; every other count admits channels up to and including it (the pane
// routing decides about the rest).
bool ChannelFitsUnit(int channel, int channelCount);

}  // namespace tessaly::video
