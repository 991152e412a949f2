#include "video/render/stretch_buffer.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <cmath>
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

bool IsOpaque32(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

void StretchBuffer::PrepareTables(const BgrView& source, const QRect& from, int targetWidth,
                                  int targetHeight) {
  if (from.left() != from_.left() || from.width() != from_.width() ||
      static_cast<int>(sourceColumnBytes_.size()) != targetWidth) {
    const int left = from.left();
    FillTable(sourceColumnBytes_, from.width(), targetWidth,
              [left](int x) { return static_cast<std::uint32_t>((left + x) * kBytesPerPixel); });
    sourceStrideBytes_ = -1;  // the wide columns follow the new table
  }
  if (from.top() != from_.top() || from.height() != from_.height() ||
      static_cast<int>(sourceLines_.size()) != targetHeight) {
    const int top = from.top();
    FillTable(sourceLines_, from.height(), targetHeight, [top](int y) { return top + y; });
  }
  from_ = from;
  if (source.strideBytes != sourceStrideBytes_) {
    sourceStrideBytes_ = source.strideBytes;
    wideColumns_ = 0;
    while (wideColumns_ < targetWidth &&
           sourceColumnBytes_[static_cast<std::size_t>(wideColumns_)] + 4 <=
               static_cast<std::uint32_t>(source.strideBytes)) {
      ++wideColumns_;
    }
  }
}

void StretchBuffer::Scale(const BgrView& source, const QRect& part, std::uint8_t* out,
                          std::size_t outStride) const {
  const std::uint32_t* columns = sourceColumnBytes_.data();
  const int wideEnd = std::max(part.left(), std::min(wideColumns_, part.right() + 1));
  int previousLine = -1;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(out);
    const int sourceLine = sourceLines_[static_cast<std::size_t>(y)];
    if (sourceLine == previousLine) {
      // An enlarged picture repeats its lines: copy the one just made.
      std::memcpy(out, out - outStride, static_cast<std::size_t>(part.width()) * 4);
      out += outStride;
      continue;
    }
    previousLine = sourceLine;
    const std::uint8_t* in = source.pixels + static_cast<std::size_t>(sourceLine) *
                                                 static_cast<std::size_t>(source.strideBytes);
    // Blue, green, red in memory; RGB32 is 0xffRRGGBB.  One 4-byte load per pixel where the
    // fourth byte is still inside the line, byte by byte for the pixels at the line's end.
    const int left = part.left();
    int x = left;
    for (; x < wideEnd; ++x) {
      std::uint32_t bgrx = 0;
      std::memcpy(&bgrx, in + columns[x], sizeof bgrx);
      line[x - left] = 0xff000000u | (bgrx & 0x00ffffffu);
    }
    for (; x <= part.right(); ++x) {
      const std::uint8_t* p = in + columns[x];
      line[x - left] =
          0xff000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    out += outStride;
  }
}

bool StretchBuffer::DrawOntoSurface(QPainter& painter, const BgrView& source,
                                    const QRect& target) {
  // Only where the pixels written are exactly what drawing the scaled image would give: a raster
  // surface of opaque 32-bit pixels, an integer translation, plain copying, no clip of the
  // painter's own (the system clip, the part of the window being repainted, is kept to).
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* surface = static_cast<QImage*>(device);
  if (!IsOpaque32(surface->format()) || !surface->isDetached()) return false;
  if (painter.hasClipping() || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return false;
  }
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate) return false;
  const int dx = static_cast<int>(std::lround(transform.dx()));
  const int dy = static_cast<int>(std::lround(transform.dy()));
  if (dx != transform.dx() || dy != transform.dy()) return false;

  const QRect onSurface = target.translated(dx, dy);
  const QRegion clip = engine->systemClip();
  const QRect whole = surface->rect();
  std::uint8_t* bits = surface->bits();
  const auto stride = static_cast<std::size_t>(surface->bytesPerLine());
  const auto scalePart = [&](const QRect& clipRect) {
    const QRect area = clipRect & whole & onSurface;
    if (area.isEmpty()) return;
    std::uint8_t* out = bits + static_cast<std::size_t>(area.top()) * stride +
                        static_cast<std::size_t>(area.left()) * 4;
    Scale(source, area.translated(-onSurface.topLeft()), out, stride);
  };
  if (clip.isEmpty()) {
    scalePart(whole);
  } else {
    for (const QRect& clipRect : clip) scalePart(clipRect);
  }
  return true;
}

void StretchBuffer::Draw(QPainter& painter, const Picture& picture, const QRect& target,
                         const QRect& part) {
  if (!picture.IsValid() || target.isEmpty()) return;
  const BgrView source = picture.View();
  const QRect whole(0, 0, source.width, source.height);
  // A part that misses the picture shows all of it, as no zoom would.
  const QRect clamped = part & whole;
  const QRect from = clamped.isEmpty() ? whole : clamped;
  PrepareTables(source, from, target.width(), target.height());
  if (DrawOntoSurface(painter, source, target)) return;
  if (scaled_.size() != target.size()) {
    scaled_ = QImage(target.size(), QImage::Format_RGB32);
    if (scaled_.isNull()) return;
  }
  Scale(source, QRect(QPoint(0, 0), target.size()), scaled_.bits(),
        static_cast<std::size_t>(scaled_.bytesPerLine()));
  painter.drawImage(target.topLeft(), scaled_);
}

}  // namespace tessaly::video
