#include "video/render/cell_font.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace tessaly::video {

QFont FontWithCellHeight(const QString& family, int cellHeight, Smoothing smoothing) {
  QFont font;
  // When `family` is not installed the font system would put the nearest match of its own in its
  // place, and for Impact that can be a symbol font (Dingbats): name sans-serif families that
  // are there instead.
  font.setFamilies(
      QStringList{family, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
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
