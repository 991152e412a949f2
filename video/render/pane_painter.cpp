#include "video/render/pane_painter.h"

#include <QPainter>

namespace tessaly::video {

int PaneStripHeight() {
  return CaptionStrip().Height();
}

void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, PaneCache& cache) {
  if (client.isEmpty()) return;
  const QColor& border =
      pane.captionChannel == look.activeChannel ? kActiveBorderColour : kBorderColour;
  const QColor& text = look.enlargedView ? kEnlargedCaptionColour : kCaptionColour;
  cache.caption.Draw(painter, client.topLeft(), client.width(), pane.title, pane.timeText, border,
                     text);
  const int strip = cache.caption.Height();
  if (pane.picture.IsValid()) {
    pane.picture.DrawStretched(painter,
                               QRect(client.left() + 1, client.top() + strip, client.width() - 1,
                                     client.height() - strip),
                               cache.picture);
  }
  // The one-pixel frame as four filled lines: no pen to make per paint.
  painter.fillRect(QRect(client.left(), client.top(), client.width(), 1), border);
  painter.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), border);
  painter.fillRect(QRect(client.left(), client.top(), 1, client.height()), border);
  painter.fillRect(QRect(client.right(), client.top(), 1, client.height()), border);
}

void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look) {
  PaneCache cache;
  DrawPane(painter, client, pane, look, cache);
}

}  // namespace tessaly::video
