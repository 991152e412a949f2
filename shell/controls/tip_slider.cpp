#include "shell/controls/tip_slider.h"

#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace tessaly::shell {

namespace {

// A left press in the groove puts the thumb under the pointer (and starts a drag) instead of
// paging towards it: the operator points at the moment wanted.
class JumpToPointerStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    if (hint == QStyle::SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

CTipSlider::CTipSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
  auto* style = new JumpToPointerStyle;
  style->setParent(this);
  setStyle(style);
  setFocusPolicy(Qt::StrongFocus);
  tip_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
  tip_->setObjectName(QStringLiteral("tipSliderTip"));
  tip_->setForegroundRole(QPalette::ToolTipText);
  tip_->setBackgroundRole(QPalette::ToolTipBase);
  tip_->setAutoFillBackground(true);
  tip_->setFrameShape(QFrame::Box);
  tip_->setMargin(3);
  tip_->hide();
  connect(this, &QAbstractSlider::actionTriggered, this, &CTipSlider::OnAction);
  connect(this, &QAbstractSlider::sliderPressed, this, [this] {
    dragging_ = true;
    ShowTip(sliderPosition());
    emit SeekStarted();
  });
  connect(this, &QAbstractSlider::sliderMoved, this, [this](int value) {
    if (dragging_) ShowTip(value);
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    dragging_ = false;
    HideTip();
    emit SeekFinished(sliderPosition());
  });
}

void CTipSlider::mousePressEvent(QMouseEvent* event) {
  pressing_ = true;
  QSlider::mousePressEvent(event);
  pressing_ = false;
}

void CTipSlider::hideEvent(QHideEvent* event) {
  // A slider hidden while held (its view closed) leaves no tip behind.
  if (dragging_) {
    dragging_ = false;
    HideTip();
  }
  QSlider::hideEvent(event);
}

void CTipSlider::OnAction(int action) {
  // The position is already the new one; the value follows after this signal.
  if (action == SliderNoAction || isSliderDown() || pressing_) return;
  emit Stepped(sliderPosition());
}

void CTipSlider::ShowTip(int value) {
  tipShown_ = tipText_ ? tipText_(value) : QString::number(value);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = value;
  const QRect thumb =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  tip_->setText(tipShown_);
  tip_->adjustSize();
  // Centred above the thumb, so that the pointer does not hide it.
  const QPoint at = mapToGlobal(QPoint(thumb.center().x(), thumb.top()));
  tip_->move(at.x() - tip_->width() / 2, at.y() - tip_->height() - 4);
  tip_->show();
  tip_->raise();
}

void CTipSlider::HideTip() {
  tipShown_.clear();
  tip_->hide();
}

}  // namespace tessaly::shell
