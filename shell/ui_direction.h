// The writing direction of the user interface: right to left while Arabic or Hebrew is in
// effect, so every window and dialog mirrors its layout. Video pictures, pane captions and the
// pane order keep their left-to-right arrangement (see VideoPane and the caption painters).
#pragma once

#include <QRect>
#include <Qt>

class QWidget;

namespace tessaly::i18n {
class CLanguageManager;
}

namespace tessaly::shell {

// The direction for the language in effect in manager (not the chosen one: a module that could
// not be loaded leaves English, left to right).
Qt::LayoutDirection UiDirection(const i18n::CLanguageManager& manager);

// Makes that direction the application's; widgets without a direction of their own follow it.
// Called at start-up and whenever the language changes.
void ApplyUiDirection(const i18n::CLanguageManager& manager);

// Places a child laid out by hand: logical is its rectangle in a left-to-right window, mirrored
// about the parent's vertical centre line when the parent is right to left.
QRect VisualRect(const QWidget& parent, const QRect& logical);
void PlaceChild(QWidget& child, const QRect& logical);

}  // namespace tessaly::shell
