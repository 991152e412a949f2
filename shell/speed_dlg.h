// CSpeedDlg: the speed popup of the file player.  A vertical slider 0..20 (ticks every 5) and a
// "Default" button that is checked exactly while the slider shows the default speed 6.  Created
// once by its owner, then shown and hidden.
#pragma once

#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace tessaly::shell {

class CSpeedDlg final : public QWidget {
  Q_OBJECT

 public:
  explicit CSpeedDlg(QWidget* owner);

  int Speed() const { return slider_->value(); }
  // Moves the slider without announcing it.
  void ShowSpeed(int speed);
  QSlider* Slider() const { return slider_; }
  QPushButton* DefaultButton() const { return default_; }
  void RefreshTexts();

 signals:
  // The operator chose a speed (slider or "Default").
  void SpeedChanged(int speed);

 private:
  void OnSlider(int value);
  void OnDefault();

  QSlider* slider_ = nullptr;
  QPushButton* default_ = nullptr;
};

}  // namespace tessaly::shell
