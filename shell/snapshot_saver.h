// Saving panes' pictures as JPEG files from the pane menu: one pane, or panes 0..N-1 under one
// chosen name.  The file dialog runs on the GUI thread; each picture is copied out of the
// renderer under the pane's lock, resampled, stamped and written.
//
// A picture that cannot be written is never dropped in silence: the others are still saved, then
// one message names every file that failed and why.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tessaly::config {
struct ActiveConfig;
}
namespace tessaly::video {
class ChannelRenderer;
}

namespace tessaly::shell {

class SnapshotSaver {
 public:
  // Shows a save dialog proposing `initialName`; the chosen path, or empty when cancelled.
  using PathChooser = std::function<QString(QWidget* parent, const QString& initialName)>;
  // Shows the failure message.
  using FailureReport = std::function<void(QWidget* parent, const QString& message)>;

  SnapshotSaver(video::ChannelRenderer& renderer, const config::ActiveConfig& config,
                QWidget* window);

  void SetPathChooser(PathChooser chooser) { chooser_ = std::move(chooser); }
  void SetFailureReport(FailureReport report) { report_ = std::move(report); }

  // The menu's commands: ask for a path, then save.  Cancel saves nothing.
  void SaveOne(int pane);
  void SaveAll();

  // Saves pane `pane` into `path` as it stands (no extension added).  The failures
  // ("path: reason"), empty when the file was written.
  QStringList SaveOneTo(int pane, const QString& path);
  // Saves panes 0..channelCount-1 into `chosen` + "_01.jpg" and so on.  Every pane is tried.
  QStringList SaveAllTo(const QString& chosen);

 private:
  void Report(const QStringList& failures);

  video::ChannelRenderer& renderer_;
  const config::ActiveConfig& config_;
  QWidget* window_;
  PathChooser chooser_;
  FailureReport report_;
};

// The system's save dialog for JPEG files, starting in `folder` when it exists.
QString ChooseJpegPath(QWidget* parent, const QString& folder, const QString& initialName);

}  // namespace tessaly::shell
