#include "shell/window_chrome.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tessaly::shell {

QSize ApplySizingRule(QSize tracked) {
  QSize size = tracked;
  if (size.width() < 800) size.setWidth(801);
  if (size.height() < 600) size.setHeight(601);
  return size;
}

QPoint StartPosition(QSize screen) {
  return {(screen.width() - 1024) / 2, (screen.height() - 768) / 2};
}

Qt::Edges EdgesAt(const QRect& rect, QPoint pos) {
  Qt::Edges edges;
  if (pos.x() < kResizeBorder) edges |= Qt::LeftEdge;
  if (pos.x() >= rect.width() - kResizeBorder) edges |= Qt::RightEdge;
  if (pos.y() < kResizeBorder) edges |= Qt::TopEdge;
  if (pos.y() >= rect.height() - kResizeBorder) edges |= Qt::BottomEdge;
  return edges;
}

bool WindowDrag::Press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  edges_ = EdgesAt(window_->rect(), event->position().toPoint());
  QWindow* handle = window_->windowHandle();
  if (handle) {
    const bool started = edges_ ? handle->startSystemResize(edges_) : handle->startSystemMove();
    if (started) return true;
  }
  active_ = true;
  pressGlobal_ = event->globalPosition().toPoint();
  startGeometry_ = window_->geometry();
  return true;
}

bool WindowDrag::Move(QMouseEvent* event) {
  if (!active_) {
    Hover(event);
    return false;
  }
  const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
  if (!edges_) {
    window_->move(startGeometry_.topLeft() + delta);
    return true;
  }
  QRect g = startGeometry_;
  if (edges_ & Qt::LeftEdge) g.setLeft(g.left() + delta.x());
  if (edges_ & Qt::RightEdge) g.setRight(g.right() + delta.x());
  if (edges_ & Qt::TopEdge) g.setTop(g.top() + delta.y());
  if (edges_ & Qt::BottomEdge) g.setBottom(g.bottom() + delta.y());
  const QSize size = ApplySizingRule(g.size());
  // The edge that is dragged moves; the opposite one stays.
  if (edges_ & Qt::LeftEdge) g.setLeft(g.right() - size.width() + 1);
  if (edges_ & Qt::TopEdge) g.setTop(g.bottom() - size.height() + 1);
  g.setSize(size);
  window_->setGeometry(g);
  return true;
}

void WindowDrag::Hover(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(window_->rect(), event->position().toPoint());
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
    shape = Qt::SizeFDiagCursor;
  } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
    shape = Qt::SizeBDiagCursor;
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    shape = Qt::SizeHorCursor;
  } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    shape = Qt::SizeVerCursor;
  }
  window_->setCursor(shape);
}

}  // namespace tessaly::shell
