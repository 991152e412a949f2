// Frame records as the simulated DVR puts them on the AV stream, into .dvr files and onto disks.
//
// A record is sixteen 0xFF sync bytes, a 16-byte header and a payload of L bytes.  The header's
// length word W encodes L: with S = W >> 7 and R = W & 0x7F, L = S * 512 - 32 when R is 0, else
// (S * 128 + R) * 4 - 548.  The payload is stored with the two 16-bit halves of every 32-bit word
// exchanged.  The simulator builds these bytes on its own, so the client's parser is checked
// against an independent writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

namespace tessaly::dvrsim {

inline constexpr std::size_t kSyncBytes = 16;
inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::uint8_t kSyncByte = 0xFF;
inline constexpr std::uint8_t kMagicByte = 0xAA;
// The receiver accepts payloads of at most this many bytes.
inline constexpr int kMaxPayloadBytes = 65536;

// Picture widths by resolution code 0..3 and heights by video standard.
inline constexpr std::array<int, 4> kWidthByResolution = {720, 640, 368, 320};
inline constexpr int kNtscHeight = 240;
inline constexpr int kPalHeight = 288;

enum class VideoStandard { kNtsc, kPal };

inline int PictureWidth(int resolutionCode) {
  return kWidthByResolution[resolutionCode & 3];
}
inline int PictureHeight(VideoStandard standard) {
  return standard == VideoStandard::kPal ? kPalHeight : kNtscHeight;
}

// Wall-clock fields as they go into a header (local time of the DVR).
struct ClockFields {
  int year = 2000;  // 2000..2127
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Calendar arithmetic on the fields alone, independent of the time zone.
ClockFields AddSeconds(const ClockFields& time, long long seconds);
// The fields of a moment in local time, and the moment of local fields.
ClockFields LocalFieldsOf(std::time_t moment);
std::time_t LocalTimeOf(const ClockFields& time);

struct HeaderFields {
  ClockFields time;
  bool eventA = false;
  bool eventB = false;
  bool eventC = false;
  bool oddField = false;
  int channel = 0;         // 0..15
  int pictureMode = 0;     // 0/1 one picture, 3 two pictures side by side
  int resolutionCode = 0;  // 0..3
  std::uint16_t lengthWord = 0;
};

// Payload length for a length word (may be negative or above the receiver's limit).
int PayloadLengthOf(std::uint16_t lengthWord);

// The length word that encodes exactly `payloadBytes`, if there is one.
std::optional<std::uint16_t> LengthWordFor(int payloadBytes);

// The smallest payload length >= minBytes that a length word with R != 0 encodes (so that a
// record also fits the disk framing, whose sector count follows from S and R), or -1 when none
// up to the receiver's limit exists.
int RepresentableLength(int minBytes);

// The least payload length for a picture of `jpegBytes` (before rounding up to a representable
// length): the picture and a little zero padding.
int MinimumPayloadFor(std::size_t jpegBytes);

std::array<std::uint8_t, kHeaderBytes> PackHeader(const HeaderFields& fields);

// Exchanges the 16-bit halves of every whole 32-bit word; a trailing part of fewer than 4 bytes
// is left as it is.  The operation is its own inverse.
void ExchangeWordHalves(std::span<std::uint8_t> bytes);

// Appends one record: sync, header (with the length word worked out from the padded payload),
// then the JPEG padded with zeros to the representable length and scrambled.  Returns the
// payload length L, or -1 (nothing appended) when the picture does not fit a record.
int AppendRecord(std::vector<std::uint8_t>& out, HeaderFields fields,
                 std::span<const std::uint8_t> jpeg);

}  // namespace tessaly::dvrsim
