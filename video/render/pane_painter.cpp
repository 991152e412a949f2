#include "video/render/pane_painter.h"

#include <QPainter>

namespace tessaly::video {

int PaneStripHeight() {
  return CaptionStrip().Height();
}

QRect PanePictureRect(const QRect& client, PaneCache& cache) {
  const int strip = cache.caption.Height();
  return QRect(client.left() + 1, client.top() + strip, client.width() - 1,
               client.height() - strip);
}

QRect PanePictureRect(const QRect& client) {
  PaneCache cache;
  return PanePictureRect(client, cache);
}

void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, PaneCache& cache, const QRect& source) {
  if (client.isEmpty()) return;
  const QColor& border =
      pane.captionChannel == look.activeChannel ? kActiveBorderColour : kBorderColour;
  const QColor& text = look.enlargedView ? kEnlargedCaptionColour : kCaptionColour;
  cache.caption.Draw(painter, client.topLeft(), client.width(), pane.title, pane.timeText, border,
                     text);
  if (pane.picture.IsValid()) {
    cache.picture.Draw(painter, pane.picture, PanePictureRect(client, cache), source);
  }
  // The one-pixel frame as four filled lines: no pen to make per paint.
  painter.fillRect(QRect(client.left(), client.top(), client.width(), 1), border);
  painter.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), border);
  painter.fillRect(QRect(client.left(), client.top(), 1, client.height()), border);
  painter.fillRect(QRect(client.right(), client.top(), 1, client.height()), border);
}

void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, const QRect& source) {
  PaneCache cache;
  DrawPane(painter, client, pane, look, cache, source);
}

}  // namespace tessaly::video
