#include "shell/controls/icon_button.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace tessaly::shell {

namespace {
constexpr int kSlotCount = 4;
constexpr int kFocusInset = 3;
constexpr qreal kDisabledIconOpacity = 0.3;
constexpr int kModernOsClass = 9;
const QColor kDialogPaper{0xF2, 0xEE, 0xE6};
constexpr int kFaceLift = 0x1E;

// The one-pixel 3-D edge: `topLeft` on the top and left lines, `bottomRight` on the others.
void DrawEdge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.setPen(topLeft);
  p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
  p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
  p.setPen(bottomRight);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}
}  // namespace

QString CIconButton::WrapTip(const QString& text, const QFont& font, int maxWidth) {
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(maxWidth);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (paragraph.isEmpty()) lines << QString();
  }
  return lines.join(QLatin1Char('\n'));
}

QColor CIconButton::DialogHoverColour(int osClass, QColor buttonFace) {
  if (osClass >= kModernOsClass) return kDialogPaper;
  return QColor(std::min(buttonFace.red() + kFaceLift, 255),
                std::min(buttonFace.green() + kFaceLift, 255),
                std::min(buttonFace.blue() + kFaceLift, 255));
}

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
  setToolTip(activate ? WrapTip(text, QToolTip::font()) : QString());
}

void CIconButton::SetDefault(bool isDefault) {
  default_ = isDefault;
  update();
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
  const QPalette& pal = palette();
  const bool pressed = isCheckable() ? isChecked() : isDown();
  const bool enabled = isEnabled();
  const bool active = (hovered_ || pressed) && enabled;
  QRect r = rect();

  if (!flat_ && (hasFocus() || default_)) {
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  const QColor background = colours_[active ? kBackgroundActive : kBackgroundIdle];
  if (background.alpha() > 0) p.fillRect(r, background);

  if (!pressed) {
    if (flat_) {
      if (active && border_) DrawEdge(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    } else {
      // The classic raised edge: highlight and light outside and inside on the top-left, dark
      // shadow and shadow on the bottom-right.
      DrawEdge(p, r, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
      DrawEdge(p, r.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight),
               pal.color(QPalette::Dark));
    }
  } else if (flat_) {
    if (border_) DrawEdge(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
  } else {
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }

  const QIcon& icon = (active || out_.isNull()) ? in_ : out_;
  const bool hasText = !text().isEmpty();
  QRect iconRect(QPoint(0, 0), iconSize());
  QRect textRect = r;
  if (hasText) {
    iconRect.moveCenter(QPoint(r.center().x(), r.top() + iconSize().height() / 2 + 3));
    textRect.setTop(icon.isNull() ? r.top() : iconRect.bottom() + 2);
  } else {
    iconRect.moveCenter(r.center());
  }
  if (pressed && !isCheckable()) {
    iconRect.translate(1, 1);
    textRect.translate(1, 1);
  }
  if (!icon.isNull()) {
    // The disabled look: the greyed icon, faded, so that on any background a button that cannot
    // act reads as such.
    if (!enabled) p.setOpacity(kDisabledIconOpacity);
    icon.paint(&p, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    p.setOpacity(1.0);
  }
  if (hasText) {
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    if (!enabled) {
      // Embossed: the highlight one pixel down and right, the shadow over it.
      p.setPen(pal.color(QPalette::Light));
      p.drawText(textRect.translated(1, 1), flags, text());
      p.setPen(pal.color(QPalette::Dark));
    } else {
      p.setPen(colours_[active ? kTextActive : kTextIdle]);
    }
    p.drawText(textRect, flags, text());
  }
  if (hasFocus() && !flat_) {
    p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
  }
}

}  // namespace tessaly::shell
