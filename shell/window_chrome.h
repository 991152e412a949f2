// Borderless-window behaviour of the main window: the sizing rule, moving by the background and
// resizing from the edges.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;
class QMouseEvent;

namespace tessaly::shell {

// The main window's start size and the smallest tracked size it keeps: a tracked width below
// 800 becomes 801 and a height below 600 becomes 601 (800 and 600 themselves pass).
inline constexpr QSize kStartSize{1025, 769};
QSize ApplySizingRule(QSize tracked);
// Centred on a screen, from the nominal 1024 x 768 client area.
QPoint StartPosition(QSize screen);

// Edges within this many pixels of the border start a resize instead of a move.
inline constexpr int kResizeBorder = 6;
Qt::Edges EdgesAt(const QRect& rect, QPoint pos);

// Moves or resizes `window` from a press on its background.  Uses the window system's own move
// and resize where it offers them.
class WindowDrag {
 public:
  explicit WindowDrag(QWidget* window) : window_(window) {}
  bool Press(QMouseEvent* event);
  bool Move(QMouseEvent* event);
  void Release() { active_ = false; }
  void Hover(QMouseEvent* event);

 private:
  QWidget* window_;
  bool active_ = false;
  Qt::Edges edges_;
  QPoint pressGlobal_;
  QRect startGeometry_;
};

}  // namespace tessaly::shell
