#include "shell/controls/led_button.h"

#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "shell/controls/icon_button.h"

namespace tessaly::shell {

namespace {
constexpr int kIconSize = 14;
constexpr int kTextGap = 3;
}  // namespace

CLedButton::CLedButton(const QString& text, QWidget* parent, int stateCount)
    : QWidget(parent), text_(text), states_(static_cast<std::size_t>(std::max(stateCount, 1))) {
  setAccessibleName(text);
}

void CLedButton::SetStateIcons(const QIcon& off, const QIcon& on) {
  states_[0].icon = off;
  if (states_.size() > 1) states_[1].icon = on;
  update();
}

void CLedButton::SetTexts(const QString& text, const QString& tip) {
  text_ = text;
  setAccessibleName(text);
  setToolTip(CIconButton::WrapTip(tip, QToolTip::font()));
  update();
}

void CLedButton::SetStateColour(int state, QColor colour) {
  if (state < 0 || static_cast<std::size_t>(state) >= states_.size()) return;
  states_[static_cast<std::size_t>(state)].colour = colour;
  update();
}

void CLedButton::SetLedState(int state) {
  if (state < 0 || static_cast<std::size_t>(state) >= states_.size() || state == state_) return;
  state_ = state;
  ++redraws_;
  update();
}

void CLedButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const State& s = states_[static_cast<std::size_t>(state_)];
  QRect iconRect(0, 0, kIconSize, kIconSize);
  iconRect.moveCenter(QPoint(4 + kIconSize / 2, rect().center().y()));
  QRect textRect = rect();
  textRect.setLeft(iconRect.right() + kTextGap + 2);
  // Right to left, the lamp sits at the right edge and the text beside it (AlignLeft turns).
  iconRect = QStyle::visualRect(layoutDirection(), rect(), iconRect);
  textRect = QStyle::visualRect(layoutDirection(), rect(), textRect);
  if (!s.icon.isNull()) {
    s.icon.paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
  QColor textColour =
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
  if (state_ == 0) textColour.setAlphaF(0.6f);
  p.setPen(textColour);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text_);
}

}  // namespace tessaly::shell
