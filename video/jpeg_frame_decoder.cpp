#include "video/jpeg_frame_decoder.h"

#include <turbojpeg.h>

#include <algorithm>

#include "video/frame_header.h"

namespace tessaly::video {

DecodeBuffer::DecodeBuffer(std::size_t bytes)
    : storage_(new std::uint8_t[bytes + kAlignment + kOffset]()), bytes_(bytes) {
  const auto base = reinterpret_cast<std::uintptr_t>(storage_.get());
  const std::uintptr_t aligned =
      (base + kAlignment - 1) & ~static_cast<std::uintptr_t>(kAlignment - 1);
  data_ = storage_.get() + (aligned - base) + kOffset;
}

void JpegFrameDecoder::HandleCloser::operator()(void* handle) const {
  if (handle != nullptr) tjDestroy(handle);
}

JpegFrameDecoder::JpegFrameDecoder() : handle_(tjInitDecompress()) {}

JpegFrameDecoder::~JpegFrameDecoder() = default;

JpegResult JpegFrameDecoder::ReadSize(const std::uint8_t* record, std::size_t recordLength) {
  pictureWidth_ = 0;
  pictureHeight_ = 0;
  if (!handle_ || record == nullptr) return JpegResult::kNoDecoder;
  if (recordLength <= kHeaderLength) return JpegResult::kNoPayload;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle_.get(), record + kHeaderLength,
                          static_cast<unsigned long>(recordLength - kHeaderLength), &pictureWidth_,
                          &pictureHeight_, &subsampling, &colorspace) != 0) {
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    return JpegResult::kNotJpeg;
  }
  return JpegResult::kOk;
}

JpegResult JpegFrameDecoder::Decode(const std::uint8_t* record, std::size_t recordLength,
                                    std::uint8_t* output, int width, int height, bool watermark,
                                    const PaneAdjust& adjust) {
  if (output == nullptr || width <= 0 || height <= 0) return JpegResult::kNoDecoder;
  const JpegResult header = ReadSize(record, recordLength);
  if (header != JpegResult::kOk) return header;
  if (pictureWidth_ != width || pictureHeight_ != height) return JpegResult::kWrongSize;
  // A warning (a cut or damaged stream) counts as a failure too: a half-grey picture is worse
  // than the previous one staying on screen.
  if (tjDecompress2(handle_.get(), record + kHeaderLength,
                    static_cast<unsigned long>(recordLength - kHeaderLength), output, width,
                    width * 3, height, TJPF_BGR, TJFLAG_BOTTOMUP) != 0) {
    return JpegResult::kDamaged;
  }
  const auto bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (adjust.contrast != 128 || adjust.brightness != 0) ApplyAdjust(output, bytes, adjust);
  if (watermark) BlendWatermark(output, width, height);
  return JpegResult::kOk;
}

void JpegFrameDecoder::ApplyAdjust(std::uint8_t* pixels, std::size_t bytes,
                                   const PaneAdjust& adjust) {
  if (adjust.contrast != tableContrast_ || adjust.brightness != tableBrightness_) {
    // Contrast scales around mid-grey in 1/128 steps; brightness is an offset in pixel levels.
    for (int v = 0; v < 256; ++v) {
      const int out = (v - 128) * adjust.contrast / 128 + 128 + adjust.brightness;
      adjustTable_[v] = static_cast<std::uint8_t>(std::clamp(out, 0, 255));
    }
    tableContrast_ = adjust.contrast;
    tableBrightness_ = adjust.brightness;
  }
  for (std::size_t i = 0; i < bytes; ++i) pixels[i] = adjustTable_[pixels[i]];
}

namespace {

// "Tessaly" in a 5 x 7 pixel font, one byte per row, bit 4 the leftmost pixel.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr std::uint8_t kMarkGlyphs[][kGlyphHeight] = {
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // e
    {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E},  // s
    {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E},  // s
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // a
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // l
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // y
};
constexpr int kMarkScale = 2;
constexpr int kGlyphAdvance = kGlyphWidth + 1;
constexpr int kMarkWidth =
    static_cast<int>(sizeof(kMarkGlyphs) / sizeof(kMarkGlyphs[0])) * kGlyphAdvance * kMarkScale;
constexpr int kMarkHeight = kGlyphHeight * kMarkScale;
// Keeps the mark inside the part of the picture that survives the crop (10 pixels each side).
constexpr int kMarkMargin = 16;

bool MarkPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kMarkWidth || y >= kMarkHeight) return false;
  const int glyph = x / (kGlyphAdvance * kMarkScale);
  const int column = (x / kMarkScale) % kGlyphAdvance;
  if (column >= kGlyphWidth) return false;
  const int row = y / kMarkScale;
  return ((kMarkGlyphs[glyph][row] >> (kGlyphWidth - 1 - column)) & 1) != 0;
}

// A drop shadow one glyph pixel down and right of every stroke.
bool ShadowPixel(int x, int y) {
  for (int d = 1; d <= kMarkScale; ++d) {
    if (MarkPixel(x - d, y - d)) return true;
  }
  return false;
}

}  // namespace

void BlendWatermark(std::uint8_t* pixels, int width, int height) {
  const int areaWidth = kMarkWidth + kMarkScale;
  const int areaHeight = kMarkHeight + kMarkScale;
  if (width < areaWidth + 2 * kMarkMargin || height < areaHeight + 2 * kMarkMargin) return;
  const int left = width - kMarkMargin - areaWidth;
  const int top = height - kMarkMargin - areaHeight;  // in top-down picture lines
  const auto stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < areaHeight; ++y) {
    // Rows are stored bottom-up.
    std::uint8_t* line = pixels + static_cast<std::size_t>(height - 1 - (top + y)) * stride;
    for (int x = 0; x < areaWidth; ++x) {
      std::uint8_t* p = line + static_cast<std::size_t>(left + x) * 3;
      // Strokes go three quarters of the way to white, their shadow half-way to black: the mark
      // reads on a bright picture as on a dark one, and the picture stays visible under it.
      if (MarkPixel(x, y)) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] + 3 * 255 + 2) / 4);
      } else if (ShadowPixel(x, y)) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] / 2);
      }
    }
  }
}

}  // namespace tessaly::video
