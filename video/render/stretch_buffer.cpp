#include "video/render/stretch_buffer.h"

#include <QPainter>
#include <cstring>

#include "video/render/picture.h"

namespace tessaly::video {
namespace {

constexpr int kBytesPerPixel = 3;

// Source index of each of `targetSize` positions: i * sourceSize / targetSize, truncated, by
// stepping (no division per position).
template <typename Out, typename Scale>
void FillTable(std::vector<Out>& table, int sourceSize, int targetSize, Scale scale) {
  table.resize(static_cast<std::size_t>(targetSize));
  int whole = 0;
  int rest = 0;
  const int step = sourceSize / targetSize;
  const int stepRest = sourceSize % targetSize;
  for (int i = 0; i < targetSize; ++i) {
    table[static_cast<std::size_t>(i)] = scale(whole);
    whole += step;
    rest += stepRest;
    if (rest >= targetSize) {
      rest -= targetSize;
      ++whole;
    }
  }
}

}  // namespace

bool StretchBuffer::Prepare(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
  if (scaled_.width() != targetWidth || scaled_.height() != targetHeight || scaled_.isNull()) {
    scaled_ = QImage(targetWidth, targetHeight, QImage::Format_RGB32);
    if (scaled_.isNull()) return false;
    sourceWidth_ = 0;  // the tables follow the new size
  }
  if (sourceWidth != sourceWidth_ || static_cast<int>(sourceColumnBytes_.size()) != targetWidth) {
    FillTable(sourceColumnBytes_, sourceWidth, targetWidth,
              [](int x) { return static_cast<std::uint32_t>(x * kBytesPerPixel); });
    sourceWidth_ = sourceWidth;
    sourceStrideBytes_ = -1;  // the wide columns follow the new table
  }
  if (sourceHeight != sourceHeight_ || static_cast<int>(sourceLines_.size()) != targetHeight) {
    FillTable(sourceLines_, sourceHeight, targetHeight, [](int y) { return y; });
    sourceHeight_ = sourceHeight;
  }
  return true;
}

void StretchBuffer::Draw(QPainter& painter, const Picture& picture, const QRect& target) {
  if (!picture.IsValid() || target.isEmpty()) return;
  const int targetWidth = target.width();
  const int targetHeight = target.height();
  const BgrView source = picture.View();
  if (!Prepare(picture.width(), picture.height(), targetWidth, targetHeight)) return;
  if (source.strideBytes != sourceStrideBytes_) {
    sourceStrideBytes_ = source.strideBytes;
    wideColumns_ = 0;
    while (wideColumns_ < targetWidth &&
           sourceColumnBytes_[static_cast<std::size_t>(wideColumns_)] + 4 <=
               static_cast<std::uint32_t>(source.strideBytes)) {
      ++wideColumns_;
    }
  }
  // bits() once: scanLine() checks for sharing on every call.
  std::uint8_t* out = scaled_.bits();
  const auto outStride = static_cast<std::size_t>(scaled_.bytesPerLine());
  const std::uint32_t* columns = sourceColumnBytes_.data();
  int previousLine = -1;
  for (int y = 0; y < targetHeight; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
    const int sourceLine = sourceLines_[static_cast<std::size_t>(y)];
    if (sourceLine == previousLine) {
      // An enlarged picture repeats its lines: copy the one just made.
      std::memcpy(line, out + static_cast<std::size_t>(y - 1) * outStride,
                  static_cast<std::size_t>(targetWidth) * 4);
      continue;
    }
    previousLine = sourceLine;
    const std::uint8_t* in =
        source.pixels + static_cast<std::size_t>(sourceLine) * static_cast<std::size_t>(source.strideBytes);
    // Blue, green, red in memory; RGB32 is 0xffRRGGBB.  One 4-byte load per pixel where the
    // fourth byte is still inside the line, byte by byte for the pixels at the line's end.
    int x = 0;
    for (; x < wideColumns_; ++x) {
      std::uint32_t bgrx = 0;
      std::memcpy(&bgrx, in + columns[x], sizeof bgrx);
      line[x] = 0xff000000u | (bgrx & 0x00ffffffu);
    }
    for (; x < targetWidth; ++x) {
      const std::uint8_t* p = in + columns[x];
      line[x] = 0xff000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
  painter.drawImage(target.topLeft(), scaled_);
}

}  // namespace tessaly::video
