#include "shell/controls/icon_button.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace tessaly::shell {

namespace {
constexpr int kSlotCount = 4;
}  // namespace

CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent) {
  const QPalette pal = palette();
  colours_ = {pal.color(QPalette::Button), pal.color(QPalette::ButtonText),
              pal.color(QPalette::Button), pal.color(QPalette::ButtonText)};
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::TabFocus);
  setIconSize(QSize(24, 24));
}

void CIconButton::SetIconPair(const QIcon& in, const QIcon& out) {
  in_ = in;
  out_ = out;
  update();
}

void CIconButton::SetFlatStyle(bool flat) {
  flat_ = flat;
  update();
}

void CIconButton::SetBorderVisible(bool visible) {
  border_ = visible;
  update();
}

int CIconButton::SetStateColour(int slot, QColor colour, bool repaint) {
  if (slot < 0 || slot >= kSlotCount) return 3;
  colours_[static_cast<std::size_t>(slot)] = colour;
  if (repaint) update();
  return 0;
}

QColor CIconButton::StateColour(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return {};
  return colours_[static_cast<std::size_t>(slot)];
}

void CIconButton::SetTip(const QString& text, bool activate) {
  setToolTip(activate ? text : QString());
}

QSize CIconButton::sizeHint() const {
  return iconSize() + QSize(8, 8);
}

void CIconButton::SetHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  update();
}

void CIconButton::enterEvent(QEnterEvent* event) {
  // A disabled button ignores the pointer; only flat buttons track it.
  if (flat_ && isEnabled() && window()->isActiveWindow()) SetHovered(true);
  QAbstractButton::enterEvent(event);
}

void CIconButton::leaveEvent(QEvent* event) {
  SetHovered(false);
  QAbstractButton::leaveEvent(event);
}

void CIconButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange) {
    if (!isEnabled() || !window()->isActiveWindow()) SetHovered(false);
  }
  QAbstractButton::changeEvent(event);
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
  SetHovered(false);
  QAbstractButton::focusOutEvent(event);
}

void CIconButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const bool pressed = isCheckable() ? isChecked() : isDown();
  const bool active = (hovered_ || pressed) && isEnabled();
  QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

  const QColor background = colours_[active ? kBackgroundActive : kBackgroundIdle];
  if (background.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(r, 4, 4);
  }
  if (border_ || !flat_ || (pressed && isCheckable())) {
    QColor edge = palette().color(QPalette::Mid);
    if (hovered_ && isEnabled()) edge = palette().color(QPalette::Highlight);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 4, 4);
  }
  if (hasFocus() && !flat_) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 2, 2);
  }

  const QIcon& icon = (active || out_.isNull()) ? in_ : out_;
  QRect iconRect(QPoint(0, 0), iconSize());
  const bool hasText = !text().isEmpty();
  QRect textRect = rect();
  if (hasText) {
    iconRect.moveCenter(QPoint(rect().center().x(), rect().top() + iconSize().height() / 2 + 3));
    textRect.setTop(iconRect.bottom() + 2);
  } else {
    iconRect.moveCenter(rect().center());
  }
  if (pressed && !isCheckable()) iconRect.translate(1, 1);
  if (!icon.isNull()) {
    // The disabled look: the same icon, faded, so a button that cannot act reads as such.
    if (!isEnabled()) p.setOpacity(0.3);
    icon.paint(&p, iconRect, Qt::AlignCenter, QIcon::Normal);
    p.setOpacity(1.0);
  }
  if (hasText) {
    p.setPen(isEnabled() ? colours_[active ? kTextActive : kTextIdle]
                         : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());
  }
}

}  // namespace tessaly::shell
