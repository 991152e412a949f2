// CTipSlider: a position slider of a player.  While the operator drags the thumb, a tooltip
// beside it shows the time of the position under the thumb (the owner says how to find it).
//
// Every change the operator makes is reported as a seek, whatever made it: a press on the thumb
// or in the groove (the thumb jumps to the pointer and can be dragged from there) starts one and
// the release ends it; a key (arrows, Page Up/Down, Home, End) or the wheel seeks at once.
// Values set by the program (a player reporting its position) report nothing.
#pragma once

#include <QLabel>
#include <QSlider>
#include <QString>
#include <functional>

namespace tessaly::shell {

class CTipSlider : public QSlider {
  Q_OBJECT

 public:
  // The tooltip's text for a slider value.
  using TipText = std::function<QString(int value)>;

  explicit CTipSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

  void SetTipText(TipText tipText) { tipText_ = std::move(tipText); }
  bool Dragging() const { return dragging_; }
  // The tooltip's text while dragging, empty otherwise.
  QString TipShown() const { return tipShown_; }
  // The tooltip: a small window of the slider's own that follows the thumb while it is held.
  QLabel* TipWindow() const { return tip_; }

 signals:
  // The operator took hold of the thumb (pressed on it or in the groove).
  void SeekStarted();
  // ... and let go of it at `value`.
  void SeekFinished(int value);
  // A key or the wheel moved the slider to `value`; nothing holds it.
  void Stepped(int value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OnAction(int action);
  void ShowTip(int value);
  void HideTip();

  TipText tipText_;
  bool dragging_ = false;
  bool pressing_ = false;  // inside the mouse press: its moves belong to the drag
  QString tipShown_;
  QLabel* tip_ = nullptr;  // a window of its own, deleted with the slider
};

}  // namespace tessaly::shell
