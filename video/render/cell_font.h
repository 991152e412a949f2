// Fonts asked for by their character cell height (ascent + descent), the way the pane strip and
// the caption stamp name them.  Font sizes name the em square, which is smaller than the cell.
#pragma once

#include <QFont>
#include <QString>

namespace tessaly::video {

enum class Smoothing { kAntialiased, kNone };

// The font of `family` (or what the font system puts in its place) whose cell is as high as
// `cellHeight` pixels or, when no size gives exactly that, the largest size below it.
QFont FontWithCellHeight(const QString& family, int cellHeight, Smoothing smoothing);

}  // namespace tessaly::video
