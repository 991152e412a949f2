// Status indicator of the main window ("DVR", "AVI", "Local"): an icon per state and a label.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <vector>

namespace tessaly::shell {

class CLedButton : public QWidget {
  Q_OBJECT

 public:
  explicit CLedButton(const QString& text, QWidget* parent = nullptr, int stateCount = 2);

  void SetStateIcons(const QIcon& off, const QIcon& on);
  // The label and the tooltip, both in the operator's language; the icons stay as they are.
  void SetTexts(const QString& text, const QString& tip);
  void SetStateColour(int state, QColor colour);
  // States at or above the state count and repeats of the current state change nothing.
  void SetLedState(int state);
  int LedState() const { return state_; }
  // Repaints requested since construction; a repeated state requests none.
  int RedrawCount() const { return redraws_; }
  QString Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct State {
    QColor colour;
    QIcon icon;
  };
  QString text_;
  std::vector<State> states_;
  int state_ = 0;
  int redraws_ = 0;
};

}  // namespace tessaly::shell
