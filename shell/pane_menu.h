// The video panes' context menu: save the pane's picture or all panes' pictures as JPEG, print
// the pane's picture, reset one pane or all, show or hide the watermark, show or hide the
// pane's figures.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <memory>

#include "shell/snapshot_saver.h"

class QMenu;

namespace tessaly::config {
struct ActiveConfig;
}
namespace tessaly::video {
class ChannelRenderer;
}

namespace tessaly::shell {

class CPrintImageDlg;
class PaneOverlay;

class PaneMenu : public QObject {
  Q_OBJECT

 public:
  PaneMenu(video::ChannelRenderer& renderer, const config::ActiveConfig& config, QWidget* window);
  ~PaneMenu() override;

  // Item texts for a pane showing `channel` (0-based).
  static QString SaveText(int channel);
  static QString PrintText(int channel);
  static QString ResetText(int channel);
  QString WatermarkText() const;
  // "Show Figures" or "Hide Figures" for pane `pane`.
  QString FiguresText(int pane) const;
  // What shows the panes' figures; without it the menu has no figures item.
  void SetOverlay(PaneOverlay* overlay) { overlay_ = overlay; }

  // The menu's items for pane `pane`, commands bound to it.
  void Fill(QMenu& menu, int pane);
  // Opens the menu for pane `pane` at `globalPos`.
  void Open(int pane, QPoint globalPos);

  // The menu's commands.
  void SavePane(int pane);
  void SaveAll();
  void PrintPane(int pane);
  void ResetPane(int pane);
  void ResetAll();
  void ToggleWatermark();
  void ToggleFigures(int pane);

  SnapshotSaver& Saver() { return saver_; }
  // The pane the print dialog works on (the last one asked to print), -1 before any.
  int PrintTarget() const { return printPane_; }
  // The print dialog for pane `pane`, holding a copy of its picture and texts now.
  std::unique_ptr<CPrintImageDlg> MakePrintDialog(int pane);

 private:
  video::ChannelRenderer& renderer_;
  const config::ActiveConfig& config_;
  QWidget* window_;
  SnapshotSaver saver_;
  int printPane_ = -1;
  PaneOverlay* overlay_ = nullptr;
};

}  // namespace tessaly::shell
