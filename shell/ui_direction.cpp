#include "shell/ui_direction.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include "i18n/language_manager.h"
#include "i18n/locale_table.h"

namespace tessaly::shell {

Qt::LayoutDirection UiDirection(const i18n::CLanguageManager& manager) {
  return i18n::IsRightToLeft(manager.ActiveLanguage()) ? Qt::RightToLeft : Qt::LeftToRight;
}

void ApplyUiDirection(const i18n::CLanguageManager& manager) {
  const Qt::LayoutDirection direction = UiDirection(manager);
  if (QGuiApplication::layoutDirection() != direction) {
    QGuiApplication::setLayoutDirection(direction);
  }
}

QRect VisualRect(const QWidget& parent, const QRect& logical) {
  return QStyle::visualRect(parent.layoutDirection(), parent.rect(), logical);
}

void PlaceChild(QWidget& child, const QRect& logical) {
  const QWidget* parent = child.parentWidget();
  child.setGeometry(parent != nullptr ? VisualRect(*parent, logical) : logical);
}

}  // namespace tessaly::shell
