// The main window's look: artwork from the resources, brushes and the palette of the controls.
#pragma once

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

namespace tessaly::shell {

class CIconButton;

namespace skin {

// Icon strokes while idle and while the pointer is over a button.
inline const QColor kIconIdle{0xc9, 0xd3, 0xdf};
inline const QColor kIconHover{0x7c, 0xc4, 0xff};
inline const QColor kButtonHoverFill{0x2c, 0x36, 0x44};
inline const QColor kText{0xd8, 0xdf, 0xe8};
inline const QColor kTextDim{0x7d, 0x8a, 0x9b};
inline const QColor kPanelEdge{0x33, 0x3d, 0x4b};

// An icon of the set (":/tessaly/icons/<name>.svg") drawn in `colour`.
QIcon Icon(const QString& name, QColor colour = kIconIdle);
// The dark panel texture behind the video area.
QBrush PanelBrush();
// The window background drawn for a whole window of `size` (it is not tiled on large windows).
QPixmap WindowBackground(QSize size);
QIcon AppIcon();
QPalette WindowPalette();
// Idle and hover icons, flat, no border, the skin's colours.
void DressButton(CIconButton& button, const QString& iconName);

}  // namespace skin
}  // namespace tessaly::shell
