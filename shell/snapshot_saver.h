// Saving panes' pictures as JPEG files from the pane menu: one pane, or panes 0..N-1 under one
// chosen name.  The file dialog, the copy of each picture out of the renderer (under the pane's
// lock), the resampling and the caption happen on the GUI thread; encoding and writing the files
// run on a worker of the saver's own, so a slow or hung disk never holds the window up.
//
// A picture that cannot be written is never dropped in silence: the others are still saved, then
// one message names every file that failed and why (back on the GUI thread).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <utility>
#include <vector>

#include "video/render/picture.h"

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

  // Saves pane `pane` into `path` as it stands (no extension added), on the worker.
  void SaveOneTo(int pane, const QString& path);
  // Saves panes 0..channelCount-1 into `chosen` + "_01.jpg" and so on.  Every pane is tried.
  void SaveAllTo(const QString& chosen);

  // Waits up to `msecs` for the files handed to the worker; false when some are still being
  // written.  Failures are reported by the GUI thread's event loop after that.
  bool WaitForWrites(int msecs);

 private:
  using Job = std::vector<std::pair<QString, video::Picture>>;
  std::pair<QString, video::Picture> Prepare(int pane, const QString& path) const;
  void Write(Job job);
  void Report(const QStringList& failures);

  video::ChannelRenderer& renderer_;
  const config::ActiveConfig& config_;
  QWidget* window_;
  PathChooser chooser_;
  FailureReport report_;
  // Receives the workers' results on the GUI thread; a result that arrives after the saver is
  // gone is dropped with it.
  QObject results_;
  // Declared last: destroyed first, waiting for the files under way.
  QThreadPool workers_;
};

// The system's save dialog for JPEG files, starting in `folder` when it exists.
QString ChooseJpegPath(QWidget* parent, const QString& folder, const QString& initialName);

}  // namespace tessaly::shell
