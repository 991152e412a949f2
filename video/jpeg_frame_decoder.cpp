#include "video/jpeg_frame_decoder.h"

// The library's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>

#include "video/frame_header.h"

namespace tessaly::video {

DecodeBuffer::DecodeBuffer(std::size_t bytes)
    : storage_(new std::uint8_t[bytes + kAlignment + kOffset]()), bytes_(bytes) {
  const auto base = reinterpret_cast<std::uintptr_t>(storage_.get());
  const std::uintptr_t aligned =
      (base + kAlignment - 1) & ~static_cast<std::uintptr_t>(kAlignment - 1);
  data_ = storage_.get() + (aligned - base) + kOffset;
}

struct JpegLibraryState {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  // Where a library error returns to: the library reports errors by calling error_exit, which
  // must not return.
  std::jmp_buf escape{};
  // While a picture decodes, a warning (data cut short or damaged) ends the decode at once as a
  // failure: a half-grey picture is worse than the previous one staying on screen.
  bool stopOnWarning = false;
  bool ready = false;
};

namespace {

using Library = JpegLibraryState;

[[noreturn]] void LeaveOnError(j_common_ptr common) {
  std::longjmp(static_cast<Library*>(common->client_data)->escape, 1);
}

// Levels below 0 are warnings; the others are traces.  Nothing goes to standard error.
void NoteMessage(j_common_ptr common, int level) {
  if (level >= 0) return;
  ++common->err->num_warnings;
  if (static_cast<Library*>(common->client_data)->stopOnWarning) LeaveOnError(common);
}

void Silent(j_common_ptr) {}

// The kept columns, and one more on each side where the picture has one: the library smooths
// colour across neighbouring samples, so a kept column at the edge of what is decoded would be
// treated as the picture's edge.  Rows need no margin: skipped rows still feed the smoothing.
struct Span {
  int begin = 0;
  int end = 0;
};

Span Widen(int begin, int length, int whole) {
  Span span;
  span.begin = std::max(begin - 1, 0);
  span.end = std::min(begin + length + 1, whole);
  return span;
}

}  // namespace

void JpegFrameDecoder::LibraryCloser::operator()(JpegLibraryState* library) const {
  if (library == nullptr) return;
  if (library->ready) jpeg_destroy_decompress(&library->info);
  delete library;
}

JpegFrameDecoder::JpegFrameDecoder() : library_(new Library) {
  Library& lib = *library_;
  lib.info.err = jpeg_std_error(&lib.errors);
  lib.errors.error_exit = LeaveOnError;
  lib.errors.emit_message = NoteMessage;
  lib.errors.output_message = Silent;
  lib.info.client_data = &lib;
  if (setjmp(lib.escape) != 0) return;  // no memory for the library: every decode fails
  jpeg_create_decompress(&lib.info);
  lib.ready = true;
}

JpegFrameDecoder::~JpegFrameDecoder() = default;

JpegResult JpegFrameDecoder::ReadSize(const std::uint8_t* record, std::size_t recordLength) {
  pictureWidth_ = 0;
  pictureHeight_ = 0;
  if (!library_->ready || record == nullptr) return JpegResult::kNoDecoder;
  if (recordLength <= kHeaderLength) return JpegResult::kNoPayload;
  Library& lib = *library_;
  jpeg_decompress_struct* info = &lib.info;
  lib.stopOnWarning = false;
  if (setjmp(lib.escape) != 0) {
    jpeg_abort_decompress(info);
    return JpegResult::kNotJpeg;
  }
  jpeg_mem_src(info, record + kHeaderLength,
               static_cast<unsigned long>(recordLength - kHeaderLength));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(info);
    return JpegResult::kNotJpeg;
  }
  pictureWidth_ = static_cast<int>(info->image_width);
  pictureHeight_ = static_cast<int>(info->image_height);
  jpeg_abort_decompress(info);
  return JpegResult::kOk;
}

JpegResult JpegFrameDecoder::Decode(const std::uint8_t* record, std::size_t recordLength,
                                    std::uint8_t* output, int width, int height, bool watermark,
                                    const PaneAdjust& adjust, const DecodeWindow& keep) {
  if (output == nullptr || width <= 0 || height <= 0) return JpegResult::kNoDecoder;
  DecodeWindow window = keep;
  if (window.width <= 0 || window.height <= 0) window = DecodeWindow{0, 0, width, height};
  window.left = std::clamp(window.left, 0, width - 1);
  window.top = std::clamp(window.top, 0, height - 1);
  window.width = std::min(window.width, width - window.left);
  window.height = std::min(window.height, height - window.top);

  pictureWidth_ = 0;
  pictureHeight_ = 0;
  if (!library_->ready || record == nullptr) return JpegResult::kNoDecoder;
  if (recordLength <= kHeaderLength) return JpegResult::kNoPayload;

  Library& lib = *library_;
  jpeg_decompress_struct* info = &lib.info;
  const auto stride = static_cast<std::size_t>(width) * 3;
  // Rows go to the output bottom-up: picture line t is output row height - 1 - t.
  constexpr int kRowsPerRead = 16;
  JSAMPROW rows[kRowsPerRead] = {};
  // Where a library error lands: before the header is read it is no JPEG, after it a damaged one.
  volatile bool headerRead = false;
  if (setjmp(lib.escape) != 0) {
    jpeg_abort_decompress(info);
    lib.stopOnWarning = false;
    return headerRead ? JpegResult::kDamaged : JpegResult::kNotJpeg;
  }
  lib.stopOnWarning = false;
  lib.errors.num_warnings = 0;
  jpeg_mem_src(info, record + kHeaderLength,
               static_cast<unsigned long>(recordLength - kHeaderLength));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(info);
    return JpegResult::kNotJpeg;
  }
  headerRead = true;
  pictureWidth_ = static_cast<int>(info->image_width);
  pictureHeight_ = static_cast<int>(info->image_height);
  if (pictureWidth_ != width || pictureHeight_ != height) {
    jpeg_abort_decompress(info);
    return JpegResult::kWrongSize;
  }
  // From here a warning (data cut short or damaged) fails the picture.
  lib.stopOnWarning = true;
  info->out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(info);

  const Span columns = Widen(window.left, window.width, width);
  JDIMENSION firstColumn = static_cast<JDIMENSION>(columns.begin);
  JDIMENSION columnCount = static_cast<JDIMENSION>(columns.end - columns.begin);
  // The library widens the span to whole blocks.
  if (columnCount < static_cast<JDIMENSION>(width)) {
    jpeg_crop_scanline(info, &firstColumn, &columnCount);
  }
  const std::size_t columnOffset = static_cast<std::size_t>(firstColumn) * 3;

  if (window.top > 0) jpeg_skip_scanlines(info, static_cast<JDIMENSION>(window.top));
  const auto end = static_cast<JDIMENSION>(window.top + window.height);
  while (info->output_scanline < end) {
    const JDIMENSION line = info->output_scanline;
    const int wanted = static_cast<int>(std::min<JDIMENSION>(end - line, kRowsPerRead));
    for (int i = 0; i < wanted; ++i) {
      rows[i] = output +
                static_cast<std::size_t>(height - 1 - static_cast<int>(line) - i) * stride +
                columnOffset;
    }
    if (jpeg_read_scanlines(info, rows, static_cast<JDIMENSION>(wanted)) == 0) {
      jpeg_abort_decompress(info);
      return JpegResult::kDamaged;
    }
  }
  // The rows below the window are never decoded; a whole picture reads on to its end marker.
  if (info->output_scanline < info->output_height) {
    jpeg_abort_decompress(info);
  } else {
    jpeg_finish_decompress(info);
  }
  lib.stopOnWarning = false;
  // A warning while the header was read fails the picture too.
  if (lib.errors.num_warnings > 0) return JpegResult::kDamaged;

  if (adjust.contrast != 128 || adjust.brightness != 0) {
    ApplyAdjust(output, width, height, window, adjust);
  }
  if (watermark) BlendWatermark(output, width, height);
  return JpegResult::kOk;
}

void JpegFrameDecoder::ApplyAdjust(std::uint8_t* pixels, int width, int height,
                                   const DecodeWindow& keep, const PaneAdjust& adjust) {
  if (adjust.contrast != tableContrast_ || adjust.brightness != tableBrightness_) {
    // Contrast scales around mid-grey in 1/128 steps; brightness is an offset in pixel levels.
    for (int v = 0; v < 256; ++v) {
      const int out = (v - 128) * adjust.contrast / 128 + 128 + adjust.brightness;
      adjustTable_[v] = static_cast<std::uint8_t>(std::clamp(out, 0, 255));
    }
    tableContrast_ = adjust.contrast;
    tableBrightness_ = adjust.brightness;
  }
  const auto stride = static_cast<std::size_t>(width) * 3;
  const auto rowBytes = static_cast<std::size_t>(keep.width) * 3;
  for (int t = keep.top; t < keep.top + keep.height; ++t) {
    std::uint8_t* p = pixels + static_cast<std::size_t>(height - 1 - t) * stride +
                      static_cast<std::size_t>(keep.left) * 3;
    for (std::size_t i = 0; i < rowBytes; ++i) p[i] = adjustTable_[p[i]];
  }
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
