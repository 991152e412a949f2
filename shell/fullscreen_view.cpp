#include "shell/fullscreen_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace tessaly::shell {

bool NearEdge(QSize size, QPoint pos) {
  return pos.x() < kRevealEdgePx || pos.y() < kRevealEdgePx ||
         pos.x() >= size.width() - kRevealEdgePx || pos.y() >= size.height() - kRevealEdgePx;
}

FullscreenView::FullscreenView(QWidget& window, std::vector<QWidget*> panes,
                               std::function<void()> relayout, std::function<QRect()> videoArea)
    : QObject(&window),
      window_(window),
      panes_(std::move(panes)),
      relayout_(std::move(relayout)),
      videoArea_(std::move(videoArea)) {
  backdrop_ = new QWidget(&window);
  backdrop_->setObjectName(QStringLiteral("fullscreenBackdrop"));
  QPalette black = backdrop_->palette();
  black.setColor(QPalette::Window, Qt::black);
  backdrop_->setPalette(black);
  backdrop_->setAutoFillBackground(true);
  backdrop_->hide();
  window_.installEventFilter(this);
  backdrop_->setMouseTracking(true);
  backdrop_->installEventFilter(this);
  // The panes report moves without a button only while fullscreen is on (TrackPanes).
  for (QWidget* pane : panes_) pane->installEventFilter(this);
}

void FullscreenView::TrackPanes(bool on) {
  if (on) {
    paneTracking_.clear();
    for (QWidget* pane : panes_) {
      paneTracking_.push_back(pane->hasMouseTracking());
      pane->setMouseTracking(true);
    }
    return;
  }
  for (std::size_t i = 0; i < panes_.size() && i < paneTracking_.size(); ++i) {
    panes_[i]->setMouseTracking(paneTracking_[i]);
  }
}

void FullscreenView::Toggle() {
  if (on_) {
    Leave();
  } else {
    Enter();
  }
}

void FullscreenView::Enter() {
  if (on_) return;
  normalGeometry_ = window_.geometry();
  on_ = true;
  revealed_ = false;
  TrackPanes(true);
  // Without a window manager to honour the fullscreen state the window covers its screen itself.
  if (const QScreen* screen = window_.screen()) window_.setGeometry(screen->geometry());
  window_.showFullScreen();
  SetRevealed(false);
}

void FullscreenView::Leave() {
  if (!on_) return;
  on_ = false;
  revealed_ = false;
  TrackPanes(false);
  backdrop_->hide();
  window_.showNormal();
  if (normalGeometry_.isValid()) window_.setGeometry(normalGeometry_);
  relayout_();
}

void FullscreenView::SetRevealed(bool revealed) {
  revealed_ = revealed;
  if (ControlsHidden()) {
    backdrop_->setGeometry(window_.rect());
    backdrop_->show();
    backdrop_->raise();
    for (QWidget* pane : panes_) pane->raise();
  } else {
    backdrop_->hide();
  }
  relayout_();
  window_.update();
}

void FullscreenView::PointerAt(QPoint pos) {
  if (!on_) return;
  if (!revealed_ && NearEdge(window_.size(), pos)) {
    SetRevealed(true);
  } else if (revealed_ &&
             videoArea_()
                 .adjusted(kConcealInsetPx, kConcealInsetPx, -kConcealInsetPx, -kConcealInsetPx)
                 .contains(pos)) {
    SetRevealed(false);
  }
}

bool FullscreenView::eventFilter(QObject* watched, QEvent* event) {
  if (on_ && event->type() == QEvent::MouseMove) {
    auto* widget = static_cast<QWidget*>(watched);
    const auto* move = static_cast<QMouseEvent*>(event);
    PointerAt(widget->mapTo(&window_, move->position().toPoint()));
  }
  if (on_ && watched == &window_) {
    if (event->type() == QEvent::Resize) backdrop_->setGeometry(window_.rect());
    // The window manager took the window out of fullscreen (its own key, another program): the
    // window is back as it normally is, controls and all.
    if (event->type() == QEvent::WindowStateChange &&
        (window_.windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized)) == 0) {
      Leave();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tessaly::shell
