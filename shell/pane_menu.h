// The video panes' context menu: reset one pane or all, show or hide the watermark.  Saving and
// printing a pane's picture have no engine in this build and are not offered.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

namespace tessaly::video {
class ChannelRenderer;
}

namespace tessaly::shell {

class PaneMenu : public QObject {
  Q_OBJECT

 public:
  PaneMenu(video::ChannelRenderer& renderer, QWidget* window);

  // Item texts for a pane showing `channel` (0-based).
  static QString ResetText(int channel);
  QString WatermarkText() const;

  // Opens the menu for pane `pane` at `globalPos`.
  void Open(int pane, QPoint globalPos);
  // The menu's commands.
  void ResetPane(int pane);
  void ResetAll();
  void ToggleWatermark();

 private:
  video::ChannelRenderer& renderer_;
  QWidget* window_;
};

}  // namespace tessaly::shell
