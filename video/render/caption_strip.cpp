#include "video/render/caption_strip.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QString>

#include "video/render/cell_font.h"

namespace tessaly::video {
namespace {

constexpr int kCaptionCellHeight = 12;
// Strip height is measured on a text with capitals, ascenders and descenders.
const char* const kMeasureText = "thisisTESTjg";
// Room for a title ("CamNo 16  ") and a time text ("2008/05/27 12:00:00"), so that keeping the
// caption shown never allocates.
constexpr std::size_t kCaptionCapacity = 48;

}  // namespace

QFont PaneCaptionFont() {
  // Not smoothed: a 12-pixel caption on a coloured strip stays crisp over any picture, and its
  // pixels carry exactly the text colour whichever font stands in for Arial.
  return FontWithCellHeight(QStringLiteral("Arial"), kCaptionCellHeight, Smoothing::kNone);
}

CaptionStrip::CaptionStrip() {
  title_.reserve(kCaptionCapacity);
  timeText_.reserve(kCaptionCapacity);
}

void CaptionStrip::MeasureFont() {
  const QFont appFont = QGuiApplication::font();
  if (measured_ && appFont == appFont_) return;
  appFont_ = appFont;
  font_ = PaneCaptionFont();
  const QFontMetrics metrics(font_);
  ascent_ = metrics.ascent();
  height_ = metrics.size(Qt::TextSingleLine, QString::fromLatin1(kMeasureText)).height() + 2;
  measured_ = true;
  glyphs_.SetTable(SharedGlyphTable(font_, kAlphabet));
  // Drawn in the old font.
  if (painter_.isActive()) painter_.end();
  strip_ = QImage();
}

void CaptionStrip::NewStrip(int width) {
  if (painter_.isActive()) painter_.end();
  strip_ = QImage(width, height_, QImage::Format_RGB32);
  if (strip_.isNull() || !painter_.begin(&strip_)) {
    strip_ = QImage();
    return;
  }
  // The caption reads left to right from the strip's left edge whatever the window's direction.
  painter_.setLayoutDirection(Qt::LeftToRight);
  painter_.setFont(font_);
}

int CaptionStrip::Height() {
  MeasureFont();
  return height_;
}

void CaptionStrip::Render(int width, std::string_view title, std::string_view timeText,
                          const QColor& border, const QColor& text) {
  if (strip_.width() != width || strip_.height() != height_ || !painter_.isActive()) {
    NewStrip(width);
  }
  title_.assign(title);
  timeText_.assign(timeText);
  if (border != border_ || borderBrush_.style() == Qt::NoBrush) borderBrush_ = QBrush(border);
  if (text != text_) textPen_ = QPen(text);
  border_ = border;
  text_ = text;
  if (strip_.isNull()) return;
  painter_.fillRect(strip_.rect(), borderBrush_);
  if (title.empty() && timeText.empty()) return;
  painter_.setPen(textPen_);
  // The text's cell starts at the strip's top, two pixels in.
  if (glyphs_.CanDraw(title, timeText)) {
    glyphs_.Draw(painter_, QPointF(2, ascent_), title, timeText);
    return;
  }
  QString caption;
  caption.reserve(static_cast<qsizetype>(title.size() + timeText.size()));
  caption.append(QLatin1StringView(title.data(), static_cast<qsizetype>(title.size())));
  caption.append(QLatin1StringView(timeText.data(), static_cast<qsizetype>(timeText.size())));
  painter_.drawText(2, ascent_, caption);
}

void CaptionStrip::Draw(QPainter& painter, QPoint topLeft, int width, std::string_view title,
                        std::string_view timeText, const QColor& border, const QColor& text) {
  if (width <= 0) return;
  MeasureFont();
  if (strip_.isNull() || strip_.width() != width || title != title_ || timeText != timeText_ ||
      border != border_ || text != text_) {
    Render(width, title, timeText, border, text);
  }
  if (!strip_.isNull()) painter.drawImage(topLeft, strip_);
}

}  // namespace tessaly::video
