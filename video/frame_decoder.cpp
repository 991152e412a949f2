#include "video/frame_decoder.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace tessaly::video {

namespace {

constexpr std::size_t kGuardFirst = 0x200;
constexpr std::size_t kGuardStep = 0x400;
constexpr std::uint8_t kGuardByte = 0xCC;
// More than this many guard bytes equal to 0xCC marks a damaged record.
constexpr int kGuardTolerance = 5;
constexpr int kAlternationLimit = 4;

std::tm CalendarFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // daylight saving as the zone has it on that day
  return tm;
}

// "%Y/%m/%d %H:%M:%S" without strftime, which may consult the zone again.
bool FormatTimeText(const std::tm& tm, char* text, std::size_t size) {
  const int n = std::snprintf(text, size, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                              tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return n > 0 && static_cast<std::size_t>(n) < size;
}

}  // namespace

const char* DisplayResultText(DisplayResult result) {
  switch (result) {
    case DisplayResult::kBadLength:
      return "record length out of range";
    case DisplayResult::kUnknownResolution:
      return "unknown resolution code";
    case DisplayResult::kDamaged:
      return "damaged record";
    case DisplayResult::kBeyondUnit:
      return "channel beyond the DVR's channel count";
    case DisplayResult::kWrongSize:
      return "wrong picture size for the video standard";
    case DisplayResult::kDecodeFailed:
      return "damaged JPEG";
    case DisplayResult::kNone:
    case DisplayResult::kShown:
    case DisplayResult::kNoPane:
      break;
  }
  return "";
}

int FrameDecoder::HeightOf(VideoStandard standard) {
  switch (standard) {
    case VideoStandard::kNtsc:
      return kNtscHeight;
    case VideoStandard::kPal:
      return kPalHeight;
    case VideoStandard::kAuto:
      break;
  }
  return 0;
}

FrameDecoder::FrameDecoder(VideoStandard standard, FrameTarget* target)
    : requested_(standard),
      standard_(standard),
      target_(target),
      input_(new std::uint8_t[kInputCopyBytes]()),
      output_(kPictureBytes) {
  info_.timeText = timeText_;
  ResetTracking();
}

FrameDecoder::~FrameDecoder() = default;

void FrameDecoder::ShareChannelCount(const std::atomic<int>* channelCount) {
  channelCount_ = channelCount != nullptr ? channelCount : &ownChannelCount_;
}

void FrameDecoder::ResetTracking() {
  previousChannel_ = -1;
  lastParity_.fill(-1);
  parityChanged_.fill(0);
  alternationCounter_ = 0;
  alternatingStream_ = false;
}

bool FrameDecoder::ParseHeader(const std::uint8_t* header) {
  if (header == nullptr) return false;
  const FrameHeader h = ReadFrameHeader(header);
  if (!h.magicOk) return false;
  if (h.payloadLength < 0 || h.payloadLength > kMaxPayloadLength) return false;
  const int fieldShift = h.oddField ? 2 : 0;
  if (!ChannelFitsUnit(h.channel, channelCount_->load(std::memory_order_relaxed))) return false;

  info_.payloadLength = h.payloadLength;
  info_.resolutionCode = h.resolutionCode;
  info_.fieldShift = fieldShift;
  info_.channel = h.channel;
  info_.eventA = h.eventA;
  info_.eventB = h.eventB;
  info_.eventC = h.eventC;
  info_.pictureMode = h.pictureMode;

  TrackParity(h.channel, fieldShift, h.pictureMode);
  info_.parityChanged = parityChanged_[h.channel] != 0;
  info_.alternationCounter = alternationCounter_;
  info_.alternatingStream = alternatingStream_;

  SetTime(h);
  return true;
}

void FrameDecoder::TrackParity(int channel, int fieldShift, int pictureMode) {
  // The first record after creation or a reset has nothing to compare with; it only becomes the
  // previous channel.
  if (previousChannel_ != -1) {
    if (channel != previousChannel_) {
      parityChanged_[channel] = 0;
      alternatingStream_ = false;
      alternationCounter_ = 0;
    } else {
      if (pictureMode == 0 || pictureMode == 1) {
        if (lastParity_[channel] != fieldShift) {
          parityChanged_[channel] = 1;
          ++alternationCounter_;
        } else {
          parityChanged_[channel] = 0;
        }
        lastParity_[channel] = fieldShift;
      }
      if (alternationCounter_ > kAlternationLimit) {
        alternationCounter_ = kAlternationLimit + 1;
        parityChanged_[channel] = 1;
        alternatingStream_ = true;
      }
    }
  }
  previousChannel_ = channel;
}

void FrameDecoder::SetTime(const FrameHeader& h) {
  if (h.month == 0 || h.day == 0) {
    // No date in the header: stamp the arrival time, keep the text of the last dated record.
    info_.recordTime = std::time(nullptr);
    return;
  }
  const std::array<int, 6> fields = {h.year, h.month, h.day, h.hour, h.minute, h.second};
  if (fields == lastTimeFields_) {
    info_.recordTime = lastRecordTime_;
    return;
  }
  lastTimeFields_ = fields;

  std::tm tm{};
  std::time_t t = FastLocalTime(h, tm);
  if (t == static_cast<std::time_t>(-1)) {
    // Local time; fields out of range roll over the way mktime normalises them (month 13 is
    // January of the next year, second 61 the next minute).
    tm = CalendarFields(h.year, h.month, h.day, h.hour, h.minute, h.second);
    t = std::mktime(&tm);
  }
  info_.recordTime = t;
  lastRecordTime_ = t;
  if (t == static_cast<std::time_t>(-1) || !FormatTimeText(tm, timeText_, sizeof timeText_)) {
    timeText_[0] = '\0';
  }
}

std::time_t FrameDecoder::FastLocalTime(const FrameHeader& h, std::tm& tm) {
  constexpr auto kNone = static_cast<std::time_t>(-1);
  if (h.minute > 59 || h.second > 59) return kNone;
  const std::array<int, 4> hour = {h.year, h.month, h.day, h.hour};
  if (hour != hourFields_) {
    hourFields_ = hour;
    std::tm start = CalendarFields(h.year, h.month, h.day, h.hour, 0, 0);
    hourStart_ = std::mktime(&start);
  }
  if (hourStart_ == kNone) return kNone;
  const std::time_t t = hourStart_ + h.minute * 60 + h.second;
  // Taken only when the local time of that instant reads back as the header's own fields: an
  // hour that a clock change cuts or shifts (a missing half hour, say) goes through mktime.
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year != h.year - 1900 || tm.tm_mon != h.month - 1 ||
      tm.tm_mday != h.day || tm.tm_hour != h.hour || tm.tm_min != h.minute ||
      tm.tm_sec != h.second) {
    return kNone;
  }
  return t;
}

link::RecordNote FrameDecoder::Note() const {
  link::RecordNote note;
  note.channel = info_.channel;
  note.payloadLength = info_.payloadLength;
  note.eventA = info_.eventA;
  note.eventB = info_.eventB;
  note.timeText = timeText_;
  return note;
}

int CountDamageMarks(const std::uint8_t* record, std::size_t length) {
  int marks = 0;
  for (std::size_t at = kGuardFirst; at < length; at += kGuardStep) {
    if (record[at] == kGuardByte) ++marks;
  }
  return marks;
}

std::size_t UnscrambleRecord(const std::uint8_t* record, std::size_t length, std::uint8_t* out) {
  const std::size_t words = length / 4;
  const std::size_t headerWords = kHeaderLength / 4;
  const std::size_t keep = (words < headerWords ? words : headerWords) * 4;
  if (keep == 0) return 0;  // nothing to copy (and `record` may be null)
  std::memcpy(out, record, keep);
  // Exchanging the 16-bit halves of a 32-bit word is a rotation by 16, whatever the byte order.
  // Four words at a time, which the compiler turns into one 16-byte vector operation.
  const std::size_t end = words * 4;
  std::size_t at = keep;
  for (; at + 16 <= end; at += 16) {
    std::uint32_t block[4];
    std::memcpy(block, record + at, sizeof block);
    for (std::uint32_t& word : block) word = std::rotl(word, 16);
    std::memcpy(out + at, block, sizeof block);
  }
  for (; at < end; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, record + at, 4);
    word = std::rotl(word, 16);
    std::memcpy(out + at, &word, 4);
  }
  return end;
}

void FrameDecoder::DisplayFrame(const std::uint8_t* record, std::size_t length) {
  lastResult_ = Display(record, length);
  NoteResult(lastResult_);
}

void FrameDecoder::NoteResult(DisplayResult result) {
  const int channel = info_.channel;
  if (channel < 0 || channel >= kMaxChannels) return;
  TroubleCounts& t = trouble_[static_cast<std::size_t>(channel)];
  if (result == DisplayResult::kShown) {
    t.shown.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (result == DisplayResult::kNone || result == DisplayResult::kNoPane) return;
  if (result == DisplayResult::kWrongSize) {
    const auto field = [](int v) { return static_cast<std::uint64_t>(v) & 0xFFFF; };
    t.sizes.store(field(picture_.PictureWidth()) << 48 | field(picture_.PictureHeight()) << 32 |
                      field(WidthForResolution(info_.resolutionCode)) << 16 |
                      field(PictureHeight()),
                  std::memory_order_relaxed);
  }
  t.lastFailure.store(static_cast<int>(result), std::memory_order_relaxed);
  t.failed.fetch_add(1, std::memory_order_relaxed);
}

DecodeTrouble FrameDecoder::Trouble(int channel) const {
  DecodeTrouble out;
  if (channel < 0 || channel >= kMaxChannels) return out;
  const TroubleCounts& t = trouble_[static_cast<std::size_t>(channel)];
  out.shown = t.shown.load(std::memory_order_relaxed);
  out.failed = t.failed.load(std::memory_order_relaxed);
  out.lastFailure = static_cast<DisplayResult>(t.lastFailure.load(std::memory_order_relaxed));
  const std::uint64_t sizes = t.sizes.load(std::memory_order_relaxed);
  out.pictureWidth = static_cast<int>(sizes >> 48 & 0xFFFF);
  out.pictureHeight = static_cast<int>(sizes >> 32 & 0xFFFF);
  out.expectedWidth = static_cast<int>(sizes >> 16 & 0xFFFF);
  out.expectedHeight = static_cast<int>(sizes & 0xFFFF);
  return out;
}

int FrameDecoder::DecodeHeight(std::size_t length, int width) {
  const int height = PictureHeight();
  if (height != 0) return height;
  // Automatic and not decided yet: a picture of the record's width and either standard's height
  // is decoded at that height, and decides the standard once it has decoded.  Only the pictures
  // until then read their header twice.
  if (picture_.ReadSize(input_.get(), length) != JpegResult::kOk) return -1;
  const int candidate = picture_.PictureHeight();
  if (picture_.PictureWidth() != width || (candidate != kNtscHeight && candidate != kPalHeight)) {
    return 0;
  }
  return candidate;
}

DisplayResult FrameDecoder::Display(const std::uint8_t* record, std::size_t length) {
  if (record == nullptr || length < kHeaderLength || length > kMaxRecordLength) {
    return DisplayResult::kBadLength;
  }
  const int width = WidthForResolution(info_.resolutionCode);
  if (width < 0) return DisplayResult::kUnknownResolution;
  if (CountDamageMarks(record, length) > kGuardTolerance) return DisplayResult::kDamaged;

  const std::size_t copied = UnscrambleRecord(record, length, input_.get());
  input_[copied] = 0;

  // A channel the DVR does not have has no pane in any layout.  The parser lets channel N of an
  // N-channel unit (other than 8 or 9) through; it stops here.
  const int channelCount = channelCount_->load(std::memory_order_relaxed);
  if (channelCount > 0 && info_.channel >= channelCount) return DisplayResult::kBeyondUnit;
  if (target_ == nullptr) return DisplayResult::kNoPane;
  const int pane = target_->TargetPane(info_.channel, info_.pictureMode);
  if (pane < 0) return DisplayResult::kNoPane;

  cropOrigin_ = nullptr;
  const int height = DecodeHeight(copied, width);
  if (height < 0) return DisplayResult::kDecodeFailed;
  if (height == 0) return DisplayResult::kWrongSize;
  // Only the window that survives the crop is decoded (see below).
  const DecodeWindow kept{kCropBorder, kCropBorder - info_.fieldShift, width - 2 * kCropBorder,
                          height - 2 * kCropBorder};
  switch (picture_.Decode(input_.get(), copied, output_.data(), width, height,
                          target_->WatermarkOn(), target_->Adjust(pane), kept)) {
    case JpegResult::kOk:
      if (Standard() == VideoStandard::kAuto) {
        standard_.store(height == kPalHeight ? VideoStandard::kPal : VideoStandard::kNtsc,
                        std::memory_order_release);
      }
      break;
    case JpegResult::kWrongSize:
      return DisplayResult::kWrongSize;
    default:
      return DisplayResult::kDecodeFailed;
  }

  // Output row 0 is the bottom line.  The window starts 10 + fieldShift rows up and 10 pixels in,
  // so an odd field loses 12 lines at the bottom and 8 at the top; its rows keep the output's
  // stride of width * 3 bytes.
  const int cropWidth = width - 2 * kCropBorder;
  const int cropHeight = height - 2 * kCropBorder;
  cropStride_ = width * 3;
  cropOrigin_ = output_.data() +
                static_cast<std::size_t>(kCropBorder + info_.fieldShift) *
                    static_cast<std::size_t>(cropStride_) +
                static_cast<std::size_t>(kCropBorder) * 3;
  bitmap_.width = cropWidth;
  bitmap_.height = cropHeight;

  target_->Present(pane, info_, cropOrigin_, cropWidth, cropHeight, cropStride_);
  return DisplayResult::kShown;
}

}  // namespace tessaly::video
