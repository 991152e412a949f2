#include "video/render/blank_picture.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tessaly::video {
namespace {

// The mark: a 3 x 3 tessellation of rounded tiles, the centre one lit, as a split screen with one
// channel picked out.
void DrawMark(QPainter& painter, const QRectF& area) {
  const qreal gap = area.width() / 14.0;
  const qreal tile = (area.width() - 2 * gap) / 3.0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const QRectF cell(area.left() + column * (tile + gap), area.top() + row * (tile + gap), tile,
                        tile);
      const bool lit = row == 1 && column == 1;
      painter.setPen(Qt::NoPen);
      painter.setBrush(lit ? QColor(255, 176, 32) : QColor(70, 110, 170));
      painter.drawRoundedRect(cell, tile / 5.0, tile / 5.0);
    }
  }
}

}  // namespace

Picture MakeBlankPicture(int language) {
  QImage image(kBlankWidth, kBlankHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);

  QLinearGradient background(0, 0, 0, kBlankHeight);
  background.setColorAt(0.0, QColor(18, 28, 48));
  background.setColorAt(1.0, QColor(6, 10, 20));
  painter.fillRect(image.rect(), background);

  DrawMark(painter, QRectF(136, 42, 48, 48));

  QFont name(QStringLiteral("Sans Serif"));
  name.setPixelSize(44);
  name.setWeight(QFont::DemiBold);
  name.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  painter.setFont(name);
  painter.setPen(QColor(236, 240, 248));
  painter.drawText(QRect(0, 100, kBlankWidth, 56), Qt::AlignCenter, QStringLiteral("Tessaly"));

  painter.setPen(QPen(QColor(255, 176, 32), 2));
  painter.drawLine(QPointF(110, 162), QPointF(210, 162));

  if (language == 0) {
    // Panes draw their picture nearest-pixel, and a 16-pane split at the start size shows this
    // picture at about 70 % of its height: every stroke of the tag line must be at least two
    // pixels thick, or crossbars (the T, the E) drop out of the scaled picture.
    QFont tagLine(QStringLiteral("Sans Serif"));
    tagLine.setPixelSize(14);
    tagLine.setWeight(QFont::Bold);
    tagLine.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    tagLine.setHintingPreference(QFont::PreferFullHinting);
    painter.setFont(tagLine);
    painter.setPen(QColor(150, 170, 200));
    painter.drawText(QRect(0, 172, kBlankWidth, 24), Qt::AlignCenter,
                     QStringLiteral("NETWORK DVR CLIENT"));
  }
  painter.end();
  return Picture(image);
}

}  // namespace tessaly::video
