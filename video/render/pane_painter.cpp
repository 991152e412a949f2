#include "video/render/pane_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "video/render/cell_font.h"

namespace tessaly::video {
namespace {

constexpr int kCaptionCellHeight = 12;
// Strip height is measured on a text with capitals, ascenders and descenders.
const char* const kMeasureText = "thisisTESTjg";

}  // namespace

QFont PaneCaptionFont() {
  // Not smoothed: a 12-pixel caption on a coloured strip stays crisp over any picture, and its
  // pixels carry exactly the text colour whichever font stands in for Arial.
  return FontWithCellHeight(QStringLiteral("Arial"), kCaptionCellHeight, Smoothing::kNone);
}

int PaneStripHeight() {
  const QFontMetrics metrics(PaneCaptionFont());
  return metrics.size(Qt::TextSingleLine, QString::fromLatin1(kMeasureText)).height() + 2;
}

QRect PanePictureRect(const QRect& client) {
  const int strip = PaneStripHeight();
  return QRect(client.left() + 1, client.top() + strip, client.width() - 1,
               client.height() - strip);
}

void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, const QRect& source) {
  if (client.isEmpty()) return;
  const QColor border =
      pane.captionChannel == look.activeChannel ? kActiveBorderColour : kBorderColour;
  const QColor text = look.enlargedView ? kEnlargedCaptionColour : kCaptionColour;
  const QFont font = PaneCaptionFont();
  const QFontMetrics metrics(font);
  const int strip =
      metrics.size(Qt::TextSingleLine, QString::fromLatin1(kMeasureText)).height() + 2;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The caption reads left to right from the strip's left edge whatever the window's direction.
  painter.setLayoutDirection(Qt::LeftToRight);
  painter.fillRect(QRect(client.left(), client.top(), client.width(), strip), border);

  const QString caption =
      QString::fromLatin1(pane.title.data(), static_cast<qsizetype>(pane.title.size())) +
      QString::fromLatin1(pane.timeText.data(), static_cast<qsizetype>(pane.timeText.size()));
  painter.setFont(font);
  painter.setPen(text);
  // The text's cell starts at the strip's top, two pixels in.
  painter.drawText(client.left() + 2, client.top() + metrics.ascent(), caption);

  if (pane.picture.IsValid()) {
    const QRect target(client.left() + 1, client.top() + strip, client.width() - 1,
                       client.height() - strip);
    Picture part;
    if (source.isEmpty() || source == pane.picture.image().rect() ||
        pane.picture.CropInto(part, source.left(), source.top(), source.right() + 1,
                              source.bottom() + 1) == 0) {
      pane.picture.DrawStretched(painter, target);
    } else {
      part.DrawStretched(painter, target);
    }
  }

  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(client.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace tessaly::video
