// The main window's keys.  Each one does what its button does: the layout keys press the layout
// buttons, Space presses Pause or Play, the arrows and +/- press the PTZ pad's buttons.  The keys
// act while the main window is the active window, whatever control of it has the focus; open
// dialogs keep their own keys.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <functional>

class QWidget;

namespace tessaly::shell {

enum class WindowKey {
  kLayout1,
  kLayout4,
  kLayout6,
  kLayout8,
  kLayout9,
  kLayout16,
  kPageBack,
  kPageForward,
  kLivePauseOrPlay,
  kPtzUp,
  kPtzDown,
  kPtzLeft,
  kPtzRight,
  kZoomIn,
  kZoomOut,
  kSnapshot,
  kFullscreen,
};

// The key sequences of a key: the main keyboard's and, where it has them, the numeric pad's.
QList<QKeySequence> SequencesOf(WindowKey key);

class KeyboardShortcuts : public QObject {
  Q_OBJECT

 public:
  // `act` runs on the GUI thread for each key pressed.
  KeyboardShortcuts(QWidget& window, std::function<void(WindowKey)> act);
};

}  // namespace tessaly::shell
