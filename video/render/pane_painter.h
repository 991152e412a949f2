// The drawing of one video pane: a title strip in the border colour with the caption, the pane's
// picture stretched below it, and a one-pixel frame.  One routine for the pane window and for
// anything that renders a pane into an image.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

#include "video/render/caption_strip.h"
#include "video/render/channel_renderer.h"
#include "video/render/stretch_buffer.h"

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

// What painting one pane keeps from one paint to the next (its caption strip, its scaled
// picture), so that a paint of an unchanged caption at an unchanged size allocates nothing and
// sets nothing up.  One per pane; GUI thread.
struct PaneCache {
  CaptionStrip caption;
  StretchBuffer picture;
};

// The title strip's height: the caption font's text height + 2.
int PaneStripHeight();

// Where the picture goes in a pane drawn into `client`: below the title strip, inside the frame.
// With the pane's cache the strip height is not measured again.
QRect PanePictureRect(const QRect& client, PaneCache& cache);
QRect PanePictureRect(const QRect& client);

// Draws `pane` into `client`.  The caller provides the double buffering (a widget's backing store
// or an image), so the pane appears in one piece.  `source` is the part of the picture drawn (the
// digital zoom); empty: all of it.
void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, PaneCache& cache, const QRect& source = QRect());
// The same with a cache for this one paint (snapshots, tests).
void DrawPane(QPainter& painter, const QRect& client, const PaneSnapshot& pane,
              const PaneLook& look, const QRect& source = QRect());

}  // namespace tessaly::video
