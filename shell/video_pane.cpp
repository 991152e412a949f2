#include "shell/video_pane.h"

#include "shell/pane_repaint.h"

#include <QContextMenuEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

namespace tessaly::shell {

VideoPane::VideoPane(int index, QWidget* parent) : QWidget(parent), index_(index) {
  // The drawer paints every pixel (double-buffered by the toolkit): no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setObjectName(QStringLiteral("pane%1").arg(index));
  // A pane shows a camera's picture and its caption as the DVR composes them: the same in every
  // language, never mirrored.
  setLayoutDirection(Qt::LeftToRight);
}

void VideoPane::RequestRepaint() {
  if (repaintPending_.exchange(true, std::memory_order_acq_rel)) return;
  if (PaneRepaint* hub = hub_.load(std::memory_order_acquire)) {
    hub->Wake();
    return;
  }
  // A pane on its own (not in the window): one queued update per batch.
  QMetaObject::invokeMethod(
      this,
      [this] {
        repaintPending_.store(false, std::memory_order_release);
        update();
      },
      Qt::QueuedConnection);
}

void VideoPane::paintEvent(QPaintEvent* /*event*/) {
  ++repaints_;
  QPainter painter(this);
  if (drawer_) {
    drawer_(index_, painter, rect());
  } else {
    painter.fillRect(rect(), Qt::black);
  }
}

void VideoPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit Clicked(index_);
  QWidget::mousePressEvent(event);
}

void VideoPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked(index_);
  QWidget::mouseDoubleClickEvent(event);
}

void VideoPane::contextMenuEvent(QContextMenuEvent* event) {
  emit MenuRequested(index_, event->globalPos());
  event->accept();
}

}  // namespace tessaly::shell
