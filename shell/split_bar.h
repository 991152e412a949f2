// The row of eight layout selector buttons under the video area.
#pragma once

#include <QObject>
#include <array>

#include "shell/controls/icon_button.h"
#include "video/split_layout.h"

namespace tessaly::shell {

class SplitBar : public QObject {
  Q_OBJECT

 public:
  explicit SplitBar(QWidget* window);

  // Shows the buttons for `channelCount` and places them for a client area `clientHeight` high.
  void Arrange(int channelCount, int clientHeight);
  void RefreshTooltips();
  CIconButton* Button(int layout) const;
  const std::array<CIconButton*, 8>& Buttons() const { return buttons_; }

 signals:
  void Pressed(int layout);

 private:
  std::array<CIconButton*, 8> buttons_{};
  std::array<int, 8> layouts_{};
};

}  // namespace tessaly::shell
