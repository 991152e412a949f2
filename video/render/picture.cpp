#include "video/render/picture.h"

#include "video/render/cell_font.h"
#include "video/render/stretch_buffer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>
#include <string>

namespace tessaly::video {
namespace {

constexpr int kBytesPerPixel = 3;
// Caption text is converted to the system's 8-bit code page, 127 characters at most.
constexpr std::size_t kMaxCaptionCharacters = 127;
// The caption mask's left column and bottom line on the picture.
constexpr int kCaptionLeft = 5;
constexpr int kCaptionBottomLine = 25;

struct Span1D {
  int begin = 0;
  int end = 0;
};

Span1D Clamp(int begin, int end, int size) {
  Span1D span;
  span.begin = std::clamp(begin, 0, size);
  span.end = std::clamp(end, 0, size);
  return span;
}

std::string JoinCaption(std::string_view title, std::string_view timeText) {
  std::string text;
  text.reserve(title.size() + 1 + timeText.size());
  text.append(title);
  text.push_back(' ');
  text.append(timeText);
  if (text.size() > kMaxCaptionCharacters) text.resize(kMaxCaptionCharacters);
  return text;
}

// A binary mask: a smoothed edge would blacken every half-covered pixel.
QFont CaptionFontFor(std::string_view text) {
  return FontWithCellHeight(QStringLiteral("Impact"), static_cast<int>(text.size()) + 1,
                            Smoothing::kNone);
}

}  // namespace

Picture::Picture(const QImage& image)
    : image_(image.format() == QImage::Format_BGR888
                 ? image
                 : image.convertToFormat(QImage::Format_BGR888)) {}

BgrView Picture::View() const {
  BgrView view;
  if (image_.isNull()) return view;
  view.pixels = image_.constBits();
  view.width = image_.width();
  view.height = image_.height();
  view.strideBytes = static_cast<int>(image_.bytesPerLine());
  return view;
}

bool Picture::SharesPixelsWith(const Picture& other) const {
  return !image_.isNull() && image_.constBits() == other.image_.constBits();
}

void Picture::Park(QImage image) {
  if (image.isNull()) return;
  QImage* slot = nullptr;
  int mostAlike = 0;
  for (QImage& spare : spares_) {
    if (spare.isNull()) {
      slot = &spare;
      break;
    }
    int alike = 0;
    for (const QImage& other : spares_) alike += other.size() == spare.size() ? 1 : 0;
    if (alike > mostAlike) {
      mostAlike = alike;
      slot = &spare;
    }
  }
  *slot = std::move(image);
}

bool Picture::Prepare(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const auto fits = [&](const QImage& image) {
    // A shared buffer is left to its other holders: writing it would change their pixels.
    return !image.isNull() && image.isDetached() && image.width() == width &&
           image.height() == height && image.format() == QImage::Format_BGR888;
  };
  if (fits(image_)) return true;
  // The even field is one line shorter than the odd one and the channels of a split layout take
  // turns, while a painter may hold the buffer shown last: a spare that fits is taken instead of
  // a new buffer.
  for (QImage& spare : spares_) {
    if (fits(spare)) {
      std::swap(image_, spare);
      return true;
    }
  }
  Park(std::move(image_));
  image_ = QImage(width, height, QImage::Format_BGR888);
  if (image_.isNull()) return false;
  // A size seen for the first time gets its second buffer at once, for the frame that comes
  // while a painter holds this one: from then on the size never costs an allocation.
  const QSize size(width, height);
  if (std::none_of(spares_.begin(), spares_.end(),
                   [&](const QImage& spare) { return spare.size() == size; })) {
    Park(QImage(width, height, QImage::Format_BGR888));
  }
  return true;
}

int Picture::CreateFromBottomUp(const std::uint8_t* pixels, int width, int height,
                                int strideBytes) {
  return CreateFromBottomUp(pixels, width, height, strideBytes, QRect(0, 0, width, height));
}

int Picture::CreateFromBottomUp(const std::uint8_t* pixels, int width, int height, int strideBytes,
                                QRect crop) {
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  if (strideBytes <= 0) strideBytes = width * kBytesPerPixel;
  if (strideBytes < width * kBytesPerPixel) return 0;
  const Span1D columns = Clamp(crop.left(), crop.left() + crop.width(), width);
  const Span1D rows = Clamp(crop.top(), crop.top() + crop.height(), height);
  const int outWidth = columns.end - columns.begin;
  const int outHeight = rows.end - rows.begin;
  if (outWidth <= 0 || outHeight <= 0) return 0;
  if (!Prepare(outWidth, outHeight)) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(outWidth) * kBytesPerPixel;
  // bits() once: scanLine() checks for sharing on every call, and this runs once per frame.
  std::uint8_t* target = image_.bits();
  const std::size_t targetStride = static_cast<std::size_t>(image_.bytesPerLine());
  for (int y = 0; y < outHeight; ++y) {
    // Top-down line rows.begin + y is line height - 1 - (rows.begin + y) of the bottom-up block.
    const int blockRow = height - 1 - (rows.begin + y);
    const std::uint8_t* source = pixels + static_cast<std::size_t>(blockRow) * strideBytes +
                                 static_cast<std::size_t>(columns.begin) * kBytesPerPixel;
    std::memcpy(target + static_cast<std::size_t>(y) * targetStride, source, rowBytes);
  }
  return 1;
}

int Picture::CropInto(Picture& out, int left, int top, int right, int bottom) const {
  const Span1D columns = Clamp(left, right, width());
  const Span1D rows = Clamp(top, bottom, height());
  const int outWidth = columns.end - columns.begin;
  const int outHeight = rows.end - rows.begin;
  if (image_.isNull() || outWidth <= 0 || outHeight <= 0 || &out == this) {
    if (&out != this) out.image_ = QImage();
    return 0;
  }
  if (!out.Prepare(outWidth, outHeight)) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(outWidth) * kBytesPerPixel;
  for (int y = 0; y < outHeight; ++y) {
    std::memcpy(out.image_.scanLine(y),
                image_.constScanLine(rows.begin + y) +
                    static_cast<std::size_t>(columns.begin) * kBytesPerPixel,
                rowBytes);
  }
  return 1;
}

void Picture::CopyFrom(const Picture& other) {
  if (&other == this) return;
  if (other.image_.isNull()) {
    image_ = QImage();
    return;
  }
  other.CropInto(*this, 0, 0, other.width(), other.height());
}

int Picture::ResampleInto(Picture& out, int outWidth, int outHeight) const {
  if (image_.isNull() || outWidth <= 0 || outHeight <= 0 || &out == this) return 0;
  if (outWidth == width() && outHeight == height()) {
    out.CopyFrom(*this);
    return 1;
  }
  if (!out.Prepare(outWidth, outHeight)) return 0;
  const std::int64_t sourceWidth = width();
  const std::int64_t sourceHeight = height();
  for (int y = 0; y < outHeight; ++y) {
    const int sourceY = static_cast<int>(y * sourceHeight / outHeight);
    const std::uint8_t* source = image_.constScanLine(sourceY);
    std::uint8_t* target = out.image_.scanLine(y);
    for (int x = 0; x < outWidth; ++x) {
      const std::size_t sourceX = static_cast<std::size_t>(x * sourceWidth / outWidth);
      std::memcpy(target + static_cast<std::size_t>(x) * kBytesPerPixel,
                  source + sourceX * kBytesPerPixel, kBytesPerPixel);
    }
  }
  return 1;
}

CaptionPlacement Picture::CaptionPlacementFor(std::string_view text) {
  if (text.size() > kMaxCaptionCharacters) text = text.substr(0, kMaxCaptionCharacters);
  CaptionPlacement placement;
  const QFont font = CaptionFontFor(text);
  const QString qtext = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  placement.width = QFontMetrics(font).horizontalAdvance(qtext);
  placement.height = static_cast<int>(text.size()) + 1;
  placement.left = kCaptionLeft;
  placement.top = kCaptionBottomLine - (placement.height - 1);
  return placement;
}

void Picture::StampCaption(std::string_view title, std::string_view timeText) {
  if (image_.isNull()) return;
  const std::string text = JoinCaption(title, timeText);
  const CaptionPlacement placement = CaptionPlacementFor(text);
  if (placement.width <= 0 || placement.height <= 0) return;

  const QFont font = CaptionFontFor(text);
  QImage mask(placement.width, placement.height, QImage::Format_Grayscale8);
  mask.fill(0);
  {
    QPainter painter(&mask);
    // Stamped captions are left to right in every language (a painter on an image otherwise
    // takes the application's direction).
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text's cell fills the mask: its top at the mask's top, the baseline one ascent below.
    painter.drawText(0, QFontMetrics(font).ascent(),
                     QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  }

  // Writing detaches the pixels from any other holder first.
  const Span1D rows = Clamp(placement.top, placement.top + placement.height, height());
  const Span1D columns = Clamp(placement.left, placement.left + placement.width, width());
  for (int y = rows.begin; y < rows.end; ++y) {
    const std::uint8_t* maskLine = mask.constScanLine(y - placement.top);
    std::uint8_t* line = image_.scanLine(y);
    for (int x = columns.begin; x < columns.end; ++x) {
      if (maskLine[x - placement.left] != 0) {
        std::memset(line + static_cast<std::size_t>(x) * kBytesPerPixel, 0, kBytesPerPixel);
      }
    }
  }
}

void Picture::DrawStretched(QPainter& painter, const QRect& target, StretchBuffer& buffer) const {
  buffer.Draw(painter, *this, target);
}

void Picture::DrawStretched(QPainter& painter, const QRect& target) const {
  StretchBuffer buffer;
  buffer.Draw(painter, *this, target);
}

}  // namespace tessaly::video
