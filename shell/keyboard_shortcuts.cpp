#include "shell/keyboard_shortcuts.h"

#include <QShortcut>
#include <QWidget>
#include <array>
#include <utility>

namespace tessaly::shell {

namespace {

struct KeyBinding {
  WindowKey key;
  std::array<QKeyCombination, 3> combinations;  // unused entries are Qt::Key_unknown
};

constexpr Qt::Key kNone = Qt::Key_unknown;
constexpr Qt::KeyboardModifier kPad = Qt::KeypadModifier;

// The numeric pad sends its keys with the keypad modifier; with Num Lock off its digits arrive as
// arrows and page keys, which the same table covers.
const std::array<KeyBinding, 17> kBindings = {{
    {WindowKey::kLayout1, {Qt::Key_1, kPad | Qt::Key_1, kNone}},
    {WindowKey::kLayout4, {Qt::Key_4, kPad | Qt::Key_4, kNone}},
    {WindowKey::kLayout6, {Qt::Key_6, kPad | Qt::Key_6, kNone}},
    {WindowKey::kLayout8, {Qt::Key_8, kPad | Qt::Key_8, kNone}},
    {WindowKey::kLayout9, {Qt::Key_9, kPad | Qt::Key_9, kNone}},
    {WindowKey::kLayout16, {Qt::Key_0, kPad | Qt::Key_0, kNone}},
    {WindowKey::kPageBack, {Qt::Key_PageUp, kPad | Qt::Key_PageUp, kNone}},
    {WindowKey::kPageForward, {Qt::Key_PageDown, kPad | Qt::Key_PageDown, kNone}},
    {WindowKey::kLivePauseOrPlay, {Qt::Key_Space, kNone, kNone}},
    {WindowKey::kPtzUp, {Qt::Key_Up, kPad | Qt::Key_Up, kNone}},
    {WindowKey::kPtzDown, {Qt::Key_Down, kPad | Qt::Key_Down, kNone}},
    {WindowKey::kPtzLeft, {Qt::Key_Left, kPad | Qt::Key_Left, kNone}},
    {WindowKey::kPtzRight, {Qt::Key_Right, kPad | Qt::Key_Right, kNone}},
    // "+" is Shift+= on most layouts; the unshifted key counts too.
    {WindowKey::kZoomIn, {Qt::Key_Plus, kPad | Qt::Key_Plus, Qt::Key_Equal}},
    {WindowKey::kZoomOut, {Qt::Key_Minus, kPad | Qt::Key_Minus, kNone}},
    {WindowKey::kSnapshot, {Qt::ControlModifier | Qt::Key_S, kNone, kNone}},
    {WindowKey::kFullscreen, {Qt::Key_F11, kNone, kNone}},
}};

}  // namespace

QList<QKeySequence> SequencesOf(WindowKey key) {
  QList<QKeySequence> sequences;
  for (const KeyBinding& binding : kBindings) {
    if (binding.key != key) continue;
    for (const QKeyCombination combination : binding.combinations) {
      if (combination.key() != kNone) sequences << QKeySequence(combination);
    }
  }
  return sequences;
}

KeyboardShortcuts::KeyboardShortcuts(QWidget& window, std::function<void(WindowKey)> act)
    : QObject(&window) {
  for (const KeyBinding& binding : kBindings) {
    for (const QKeySequence& sequence : SequencesOf(binding.key)) {
      auto* shortcut = new QShortcut(sequence, &window);
      shortcut->setContext(Qt::WindowShortcut);
      // A held key presses its button once, as holding the mouse on the button does.
      shortcut->setAutoRepeat(false);
      connect(shortcut, &QShortcut::activated, this, [act, key = binding.key] { act(key); });
    }
  }
}

}  // namespace tessaly::shell
