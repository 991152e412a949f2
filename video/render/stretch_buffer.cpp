#include "video/render/stretch_buffer.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "video/render/picture.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_STRETCH_SHUFFLES 1
#endif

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

constexpr std::uint32_t kOpaque = 0xff000000u;
// Where a pair's pixels must lie: a 16-byte load from its first pixel holds both.
constexpr std::uint32_t kShuffleBytes = 16;
constexpr std::uint8_t kZeroByte = 0x80;

std::atomic<bool> vectorScaling{true};

bool ProcessorShuffles() {
#ifdef TESSALY_STRETCH_SHUFFLES
  static const bool shuffles = __builtin_cpu_supports("ssse3") != 0;
  return shuffles;
#else
  return false;
#endif
}

#ifdef TESSALY_STRETCH_SHUFFLES
// Quads [first, last) of one line: `in` is the source line, `out` the place of target column
// 4 * first.
template <typename Quad>
__attribute__((target("ssse3"))) void ScaleQuads(const std::uint8_t* in, std::uint32_t* out,
                                                 const Quad* quads, int first, int last) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  for (int q = first; q < last; ++q) {
    const Quad& quad = quads[q];
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + quad.first));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + quad.second));
    const __m128i firstMask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(quad.firstMask.data()));
    const __m128i secondMask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(quad.secondMask.data()));
    const __m128i pixels =
        _mm_or_si128(_mm_shuffle_epi8(a, firstMask), _mm_shuffle_epi8(b, secondMask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * (q - first)),
                     _mm_or_si128(pixels, opaque));
  }
}
#endif

}  // namespace

void StretchBuffer::SetVectorScaling(bool allowed) {
  vectorScaling.store(allowed);
}

bool StretchBuffer::VectorScaling() {
  return vectorScaling.load() && ProcessorShuffles();
}

void StretchBuffer::PrepareQuads(int strideBytes) {
  quads_.clear();
  const auto stride = static_cast<std::uint32_t>(strideBytes);
  const std::size_t columns = sourceColumnBytes_.size();
  for (std::size_t c = 0; c + 4 <= columns; c += 4) {
    Quad quad;
    quad.first = sourceColumnBytes_[c];
    quad.second = sourceColumnBytes_[c + 2];
    bool fits = true;
    // Target pixel k of the quad comes from pair k / 2; its bytes are blue, green, red, then
    // the opaque byte (left zero here).
    for (std::size_t k = 0; k < 4 && fits; ++k) {
      const std::uint32_t start = k < 2 ? quad.first : quad.second;
      std::array<std::uint8_t, 16>& mine = k < 2 ? quad.firstMask : quad.secondMask;
      std::array<std::uint8_t, 16>& other = k < 2 ? quad.secondMask : quad.firstMask;
      const std::uint32_t at = sourceColumnBytes_[c + k] - start;
      fits = start + kShuffleBytes <= stride && at + kBytesPerPixel <= kShuffleBytes;
      for (std::size_t b = 0; b < 4 && fits; ++b) {
        mine[4 * k + b] = b < 3 ? static_cast<std::uint8_t>(at + b) : kZeroByte;
        other[4 * k + b] = kZeroByte;
      }
    }
    if (!fits) break;
    quads_.push_back(quad);
  }
}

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
    PrepareQuads(source.strideBytes);
  }
}

void StretchBuffer::ScaleLine(const std::uint8_t* in, std::uint32_t* line, int left, int right,
                              bool vector) const {
  const std::uint32_t* columns = sourceColumnBytes_.data();
  // Blue, green, red in memory; RGB32 is 0xffRRGGBB.
  const auto one = [&](int x) {
    const std::uint8_t* p = in + columns[x];
    line[x - left] = kOpaque | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  };
  int x = left;
#ifdef TESSALY_STRETCH_SHUFFLES
  const int quadEnd = std::min(static_cast<int>(quads_.size()) * 4, right + 1);
  if (vector && quadEnd - x >= 8) {
    for (; x % 4 != 0; ++x) one(x);
    ScaleQuads(in, line + (x - left), quads_.data(), x / 4, quadEnd / 4);
    x = quadEnd / 4 * 4;
  }
#else
  (void)vector;
#endif
  // One 4-byte load per pixel where the fourth byte is still inside the line, byte by byte for
  // the pixels at the line's end.
  const int wideEnd = std::max(x, std::min(wideColumns_, right + 1));
  for (; x < wideEnd; ++x) {
    std::uint32_t bgrx = 0;
    std::memcpy(&bgrx, in + columns[x], sizeof bgrx);
    line[x - left] = kOpaque | (bgrx & 0x00ffffffu);
  }
  for (; x <= right; ++x) one(x);
}

void StretchBuffer::Scale(const BgrView& source, const QRect& part, std::uint8_t* out,
                          std::size_t outStride) const {
  const bool vector = VectorScaling();
  int previousLine = -1;
  for (int y = part.top(); y <= part.bottom(); ++y) {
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
    ScaleLine(in, reinterpret_cast<std::uint32_t*>(out), part.left(), part.right(), vector);
    out += outStride;
  }
}

bool StretchBuffer::DrawOntoSurface(QPainter& painter, const BgrView& source, const QRect& target) {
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
