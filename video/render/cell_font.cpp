#include "video/render/cell_font.h"

#include <QFontMetrics>
#include <algorithm>

namespace tessaly::video {

QFont FontWithCellHeight(const QString& family, int cellHeight, Smoothing smoothing) {
  QFont font(family);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  if (smoothing == Smoothing::kNone) font.setStyleStrategy(QFont::NoAntialias);
  cellHeight = std::max(cellHeight, 1);
  int size = cellHeight;
  font.setPixelSize(size);
  const int cell = QFontMetrics(font).height();
  if (cell > cellHeight) {
    // Scale once by the font's cell-to-em ratio, then step down the rounding that is left.
    size = std::max(1, size * cellHeight / cell);
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > cellHeight) font.setPixelSize(--size);
  }
  return font;
}

}  // namespace tessaly::video
