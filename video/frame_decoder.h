// FrameDecoder: one per picture source (AV receiver, file player, disk scanner).  The source calls
// ParseHeader on the 16 header bytes, reads the payload length it announces, then DisplayFrame on
// header and payload in one block.  DisplayFrame unscrambles, decodes and crops the picture and
// hands it to the source's FrameTarget.
//
// Threads: a decoder belongs to its source's thread; only the channel count it reads may be
// written elsewhere (it is an atomic).  SetTarget and ShareChannelCount are called before the
// source starts.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "link/record_sink.h"
#include "video/frame_header.h"
#include "video/frame_target.h"
#include "video/jpeg_frame_decoder.h"

namespace tessaly::video {

// The `AVI_format` setting: NTSC pictures are 240 lines high, PAL pictures 288.  With kAuto the
// height of the first picture that decodes as one of the two decides, for the decoder's life.
enum class VideoStandard { kNtsc = 0, kPal = 1, kAuto = 2 };

// How the last DisplayFrame ended; every outcome but kShown drops the frame.
enum class DisplayResult {
  kNone,               // nothing displayed yet
  kShown,              // decoded, cropped and presented
  kBadLength,          // the record is shorter than a header or longer than a header allows
  kUnknownResolution,  // no width for the resolution code
  kDamaged,            // more than five guard bytes are 0xCC
  kBeyondUnit,         // the channel is not below the DVR's channel count
  kNoPane,             // the current layout has no pane for the channel
  kWrongSize,     // the picture is not the width of its resolution code and the standard's height
  kDecodeFailed,  // the payload is no JPEG, or a damaged one
};

// A short English reason for a result that drops the frame ("damaged JPEG"); "" for kNone,
// kShown and kNoPane, which are no trouble.
const char* DisplayResultText(DisplayResult result);

// Why the records of one channel were dropped: how many were, the reason of the last one and,
// for a picture of the wrong size, its size and the size the decoder expected (expected height
// 0: no standard decided yet, and the picture fits neither).
struct DecodeTrouble {
  std::int64_t shown = 0;
  std::int64_t failed = 0;  // dropped for any reason but kNoPane
  DisplayResult lastFailure = DisplayResult::kNone;
  int pictureWidth = 0;
  int pictureHeight = 0;
  int expectedWidth = 0;
  int expectedHeight = 0;
};

// The 40-byte bitmap information header that describes the cropped picture.
struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: rows bottom-up
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

inline constexpr int kMaxChannels = 16;
inline constexpr int kNtscHeight = 240;
inline constexpr int kPalHeight = 288;
// Pixels cut from each side of the decoded picture, and lines from top and bottom before the
// field shift moves the window up.
inline constexpr int kCropBorder = 10;

// Work buffer sizes, allocated once per decoder.  The input copy holds a whole record plus one
// terminating byte with room to spare; the output holds the largest picture (720 x 576 x 3).  The
// crop is a window into the output, not a copy: the target copies each row once, from there.
inline constexpr std::size_t kInputCopyBytes = 307200;
inline constexpr std::size_t kPictureBytes = 720 * 576 * 3;

class FrameDecoder final : public link::RecordSink {
 public:
  // Heights of the two standards, by standard; 0 for kAuto.
  static int HeightOf(VideoStandard standard);

  explicit FrameDecoder(VideoStandard standard = VideoStandard::kNtsc,
                        FrameTarget* target = nullptr);
  ~FrameDecoder() override;
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  void SetTarget(FrameTarget* target) { target_ = target; }
  // The process-wide channel count (1, 4, 8, 9 or 16) the channel check reads on every header;
  // nullptr goes back to the decoder's own count.
  void ShareChannelCount(const std::atomic<int>* channelCount);
  // Sets the decoder's own count (16 at creation); used while no count is shared.
  void SetChannelCount(int channelCount) { ownChannelCount_.store(channelCount); }

  // RecordSink.
  bool ParseHeader(const std::uint8_t* header) override;
  link::RecordNote Note() const override;
  void DisplayFrame(const std::uint8_t* record, std::size_t length) override;

  // Field-parity tracking back to its creation values; the file player calls it when playback
  // starts.
  void ResetTracking();

  // The standard the decoder was made with, and the one it decodes with: with kAuto, kAuto until
  // the first picture decided it.  Standard() may be read on any thread.
  VideoStandard RequestedStandard() const { return requested_; }
  VideoStandard Standard() const { return standard_.load(std::memory_order_acquire); }
  // 240 or 288; 0 while an automatic standard is not decided.
  int PictureHeight() const { return HeightOf(Standard()); }
  // The per-channel drop report; any thread may read it while records are decoded.  Counted
  // from the decoder's creation.
  DecodeTrouble Trouble(int channel) const;
  // The fields of the last accepted header.
  const FrameInfo& Info() const { return info_; }
  const char* TimeText() const { return timeText_; }
  DisplayResult LastResult() const { return lastResult_; }
  // The last cropped picture and its description (valid after a kShown result until the next
  // DisplayFrame): a window into the decoder output, Bitmap().width x Bitmap().height pixels,
  // rows bottom-up and CroppedStride() bytes apart.
  const std::uint8_t* CroppedPicture() const { return cropOrigin_; }
  int CroppedStride() const { return cropStride_; }
  const BitmapInfoHeader& Bitmap() const { return bitmap_; }

  // Field-parity tracking state.
  int PreviousChannel() const { return previousChannel_; }
  int LastParity(int channel) const { return lastParity_[channel]; }
  bool ParityChanged(int channel) const { return parityChanged_[channel] != 0; }
  int AlternationCounter() const { return alternationCounter_; }
  bool AlternatingStream() const { return alternatingStream_; }

 private:
  void TrackParity(int channel, int fieldShift, int pictureMode);
  void SetTime(const FrameHeader& header);
  // The record time from the cached start of its hour, with `tm` its local calendar fields; -1
  // when the header's time needs mktime.
  std::time_t FastLocalTime(const FrameHeader& header, std::tm& tm);
  DisplayResult Display(const std::uint8_t* record, std::size_t length);
  // The picture height to decode the payload with: the standard's, or while an automatic
  // standard is open the JPEG's own when it is one of the two.  0 when the picture fits neither
  // (its size is then in picture_), -1 when its header cannot be read.
  int DecodeHeight(std::size_t length, int width);
  void NoteResult(DisplayResult result);

  // Relaxed atomics: written by the decoder's thread, read by any for a report.
  struct TroubleCounts {
    std::atomic<std::int64_t> shown{0};
    std::atomic<std::int64_t> failed{0};
    std::atomic<int> lastFailure{static_cast<int>(DisplayResult::kNone)};
    // Picture width, height, expected width and height, 16 bits each.
    std::atomic<std::uint64_t> sizes{0};
  };

  const VideoStandard requested_;
  std::atomic<VideoStandard> standard_;
  FrameTarget* target_ = nullptr;
  std::atomic<int> ownChannelCount_{kMaxChannels};
  const std::atomic<int>* channelCount_ = &ownChannelCount_;

  FrameInfo info_;
  char timeText_[32] = {};
  // The calendar fields of the last stamped time, so that records of the same second skip the
  // conversion.
  std::array<int, 6> lastTimeFields_ = {-1, -1, -1, -1, -1, -1};
  std::time_t lastRecordTime_ = 0;
  // The calendar time of the full hour of the last dated record (year, month, day, hour), so that
  // most records skip mktime: it reloads the zone on every call, a file check and a heap
  // allocation in the C library, which would cost one of each per record.
  std::array<int, 4> hourFields_ = {-1, -1, -1, -1};
  std::time_t hourStart_ = -1;

  int previousChannel_ = -1;
  std::array<int, kMaxChannels> lastParity_{};
  std::array<int, kMaxChannels> parityChanged_{};
  int alternationCounter_ = 0;
  bool alternatingStream_ = false;

  std::unique_ptr<std::uint8_t[]> input_;
  DecodeBuffer output_;
  const std::uint8_t* cropOrigin_ = nullptr;
  int cropStride_ = 0;
  BitmapInfoHeader bitmap_;
  JpegFrameDecoder picture_;
  DisplayResult lastResult_ = DisplayResult::kNone;
  std::array<TroubleCounts, kMaxChannels> trouble_;
};

// Counts the damage guard bytes of a record: the bytes at 0x200, 0x600, 0xA00, ... (every 0x400
// from 0x200, counted from the header's first byte) that equal 0xCC.
int CountDamageMarks(const std::uint8_t* record, std::size_t length);

// Copies (length / 4) whole 32-bit words of `record` into `out`: the four header words as they
// are, every later word with its two 16-bit halves exchanged (a b c d -> c d a b).  A trailing
// part of fewer than 4 bytes is not copied.  Returns the bytes copied.
std::size_t UnscrambleRecord(const std::uint8_t* record, std::size_t length, std::uint8_t* out);

}  // namespace tessaly::video
