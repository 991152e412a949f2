#include "shell/pane_zoom_control.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "shell/video_pane.h"
#include "video/render/pane_painter.h"
#include "video/render/picture.h"

namespace tessaly::shell {
namespace {

// A wheel notch is 120 eighths of a degree.
constexpr double kAngleDeltaPerNotch = 120.0;
// The overview: this fraction of the picture area's width, at least this many pixels, this far
// in from the corner.
constexpr int kOverviewFraction = 5;
constexpr int kOverviewMinWidth = 64;
constexpr int kOverviewMargin = 8;

}  // namespace

PaneZoomControl::PaneZoomControl(std::function<bool(int pane)> enlarged, QObject* parent)
    : QObject(parent), enlarged_(std::move(enlarged)) {}

void PaneZoomControl::Watch(VideoPane* pane) {
  pane->installEventFilter(this);
}

bool PaneZoomControl::Check(int pane) {
  const bool allowed = enlarged_ && enlarged_(pane);
  if (pane_ >= 0 && !(enlarged_ && enlarged_(pane_))) {
    zoom_.Reset();
    pane_ = -1;
    dragging_ = false;
    if (widget_ != nullptr) Follow(*widget_);
    widget_ = nullptr;
  }
  return allowed;
}

// While zoomed, a press on the pane pans instead of moving the window, and the cursor says so.
void PaneZoomControl::Follow(VideoPane& pane) {
  const bool zoomed = pane.Index() == pane_ && zoom_.Zoomed();
  pane.setAttribute(Qt::WA_NoMousePropagation, zoomed);
  if (zoomed) {
    pane.setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  } else {
    pane.unsetCursor();
  }
}

QPointF PaneZoomControl::InArea(const VideoPane& pane, QPointF position) {
  const QRect area = video::PanePictureRect(pane.rect());
  if (area.width() <= 0 || area.height() <= 0) return {0.5, 0.5};
  return {std::clamp((position.x() - area.left()) / area.width(), 0.0, 1.0),
          std::clamp((position.y() - area.top()) / area.height(), 0.0, 1.0)};
}

bool PaneZoomControl::Wheel(VideoPane& pane, QPointF position, double notches) {
  if (!Check(pane.Index())) return false;
  if (pane_ != pane.Index()) {
    zoom_.Reset();
    pane_ = pane.Index();
  }
  widget_ = &pane;
  const QPointF at = InArea(pane, position);
  zoom_.ZoomAt(video::ZoomPoint{at.x(), at.y()}, notches);
  Follow(pane);
  pane.update();
  return true;
}

bool PaneZoomControl::Press(VideoPane& pane, QPointF position) {
  if (!Check(pane.Index()) || pane.Index() != pane_ || !zoom_.Zoomed()) return false;
  dragging_ = true;
  dragFrom_ = position;
  Follow(pane);
  return true;
}

bool PaneZoomControl::Drag(VideoPane& pane, QPointF position) {
  if (!dragging_ || pane.Index() != pane_) return false;
  const QRect area = video::PanePictureRect(pane.rect());
  if (area.width() > 0 && area.height() > 0) {
    const QPointF delta = position - dragFrom_;
    zoom_.PanBy(delta.x() / area.width(), delta.y() / area.height());
    pane.update();
  }
  dragFrom_ = position;
  return true;
}

void PaneZoomControl::Release() {
  dragging_ = false;
  if (widget_ != nullptr) Follow(*widget_);
}

bool PaneZoomControl::eventFilter(QObject* watched, QEvent* event) {
  auto* pane = qobject_cast<VideoPane*>(watched);
  if (pane == nullptr) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const double notches = wheel->angleDelta().y() / kAngleDeltaPerNotch;
      if (notches != 0 && Wheel(*pane, wheel->position(), notches)) {
        wheel->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The pane still takes the press (it makes its channel the active one).
      if (mouse->button() == Qt::LeftButton) Press(*pane, mouse->position());
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if ((mouse->buttons() & Qt::LeftButton) && Drag(*pane, mouse->position())) return true;
      break;
    }
    case QEvent::MouseButtonRelease:
      Release();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

QRect PaneZoomControl::Source(int pane, QSize size) {
  Check(pane);
  if (pane != pane_ || !zoom_.Zoomed()) return {};
  const video::PixelRect r = zoom_.Source(size.width(), size.height());
  return QRect(r.left, r.top, r.width, r.height);
}

void PaneZoomControl::DrawOverview(int pane, QPainter& painter, const QRect& pictureArea,
                                   const video::Picture& picture) {
  if (pane != pane_ || !zoom_.Zoomed() || !picture.IsValid() || pictureArea.isEmpty()) return;
  const int width = std::min(pictureArea.width() - 2 * kOverviewMargin,
                             std::max(kOverviewMinWidth, pictureArea.width() / kOverviewFraction));
  const int height = width * pictureArea.height() / std::max(1, pictureArea.width());
  if (width <= 4 || height <= 4) return;
  const QRect box(pictureArea.right() - kOverviewMargin - width + 1,
                  pictureArea.bottom() - kOverviewMargin - height + 1, width, height);
  painter.save();
  picture.DrawStretched(painter, box);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(box.adjusted(-1, -1, 0, 0));
  const video::ZoomRect view = zoom_.View();
  const QRectF shown(box.left() + view.left * box.width(), box.top() + view.top * box.height(),
                     view.width * box.width(), view.height * box.height());
  painter.setPen(QPen(video::kEnlargedCaptionColour, 1));
  painter.drawRect(shown.toAlignedRect().adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace tessaly::shell
