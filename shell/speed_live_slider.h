// The Live page's "Speed" slider: `liveSpeed` 0..20, 20 at start.  At 20 live pictures come as
// fast as the DVR sends them; below it the receiver pauses after each record (200 ms at 0).
#pragma once

#include <QSlider>

namespace tessaly::shell {

class LiveSpeedSlider final : public QSlider {
  Q_OBJECT

 public:
  explicit LiveSpeedSlider(QWidget* parent = nullptr);
  int LiveSpeed() const { return value(); }
  void RefreshTexts();

 signals:
  void LiveSpeedChanged(int liveSpeed);
};

}  // namespace tessaly::shell
