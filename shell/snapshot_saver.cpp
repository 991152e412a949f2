#include "shell/snapshot_saver.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>
#include <string>

#include "config/active_config.h"
#include "i18n/string_ids.h"
#include "shell/ui_text.h"
#include "video/render/channel_renderer.h"
#include "video/render/snapshot.h"
#include "video/split_layout.h"

namespace tessaly::shell {

SnapshotSaver::SnapshotSaver(video::ChannelRenderer& renderer, const config::ActiveConfig& config,
                             QWidget* window)
    : renderer_(renderer), config_(config), window_(window) {
  // One writer: the files of one command are written in order, commands one after the other.
  workers_.setMaxThreadCount(1);
  chooser_ = [this](QWidget* parent, const QString& initialName) {
    return ChooseJpegPath(parent, QString::fromStdString(config_.RecPath), initialName);
  };
  report_ = [](QWidget* parent, const QString& message) {
    QMessageBox::warning(parent, UiText(strings::kErrorCaption), message);
  };
}

void SnapshotSaver::SaveOne(int pane) {
  const QString path = chooser_(window_, QString::fromStdString(video::SnapshotFileName(pane)));
  if (!path.isEmpty()) SaveOneTo(pane, path);
}

void SnapshotSaver::SaveAll() {
  const QString chosen =
      chooser_(window_, QString::fromUtf8(video::kSnapshotAllFileName.data(),
                                          static_cast<int>(video::kSnapshotAllFileName.size())));
  if (!chosen.isEmpty()) SaveAllTo(chosen);
}

std::pair<QString, video::Picture> SnapshotSaver::Prepare(int pane, const QString& path) const {
  const video::PaneSnapshot shown = renderer_.Snapshot(pane);
  return {path, video::MakeSnapshotPicture(shown.picture, shown.title, shown.timeText,
                                           config_.AVI_format)};
}

void SnapshotSaver::SaveOneTo(int pane, const QString& path) {
  Write({Prepare(pane, path)});
}

void SnapshotSaver::SaveAllTo(const QString& chosen) {
  Job job;
  const std::string base = chosen.toStdString();
  const int count = std::clamp(config_.channelCount, 0, video::kPaneCount);
  for (int pane = 0; pane < count; ++pane) {
    job.push_back(Prepare(pane, QString::fromStdString(video::SnapshotAllPath(base, pane))));
  }
  Write(std::move(job));
}

// The pictures are the job's own copies, so the worker shares nothing with the panes.
void SnapshotSaver::Write(Job job) {
  workers_.start([this, job = std::move(job)] {
    QStringList failures;
    for (const auto& [path, picture] : job) {
      std::string error;
      if (!video::WriteJpegFile(picture, QFile::encodeName(path).toStdString(), &error)) {
        failures << path + QStringLiteral(": ") + QString::fromStdString(error);
      }
    }
    if (failures.isEmpty()) return;
    QMetaObject::invokeMethod(
        &results_, [this, failures] { Report(failures); }, Qt::QueuedConnection);
  });
}

bool SnapshotSaver::WaitForWrites(int msecs) {
  return workers_.waitForDone(msecs);
}

void SnapshotSaver::Report(const QStringList& failures) {
  if (failures.isEmpty() || !report_) return;
  report_(window_, UiText(strings::kSnapshotFailed) + QStringLiteral("\n\n") +
                       failures.join(QLatin1Char('\n')));
}

QString ChooseJpegPath(QWidget* parent, const QString& folder, const QString& initialName) {
  const QString start =
      !folder.isEmpty() && QDir(folder).exists() ? QDir(folder).filePath(initialName) : initialName;
  // The path is taken as chosen: no extension is added.  Overwriting asks first.
  return QFileDialog::getSaveFileName(parent, UiText(strings::kSaveImageTitle), start,
                                      UiText(strings::kJpegFilter));
}

}  // namespace tessaly::shell
