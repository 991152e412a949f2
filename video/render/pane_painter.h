// The drawing of one video pane: a title strip in the border colour with the caption, the pane's
// picture stretched below it, and a one-pixel frame.  One routine for the pane window and for
// anything that renders a pane into an image.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

#include "video/render/channel_renderer.h"

class QPainter;

namespace tessaly::video {

inline const QColor kActiveBorderColour{0, 0, 255};
inline const QColor kBorderColour{128, 128, 128};
inline const QColor kCaptionColour{255, 255, 255};
inline const QColor kEnlargedCaptionColour{255, 255, 25};

struct PaneLook {
  int activeChannel = 0;
  bool enlargedView = false;  // the layout is the enlarged view
};

// "Arial" (or its stand-in) with a 12-pixel character cell.
QFont PaneCaptionFont();
// The title strip's height: the caption font's text height + 2.
int PaneStripHeight();

// Where the picture goes in a pane drawn into `client`: below the title strip, inside the frame.
QRect PanePictureRect(const QRect& client);

// Draws `pane` into `client`.  The caller provides the double buffering (a widget's backing store
// or an image), so the pane appears in one piece.
// `source` is the part of the picture drawn (the digital zoom); empty: all of it.
void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, const QRect& source = QRect());

}  // namespace tessaly::video
