#include "shell/snapshot_saver.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>
#include <string>

#include "shell/config/active_config.h"
#include "shell/i18n/string_ids.h"
#include "shell/ui_text.h"
#include "video/render/channel_renderer.h"
#include "video/render/snapshot.h"
#include "video/split_layout.h"

namespace tessaly::shell {

SnapshotSaver::SnapshotSaver(video::ChannelRenderer& renderer, const config::ActiveConfig& config,
                             QWidget* window)
    : renderer_(renderer), config_(config), window_(window) {
  chooser_ = [this](QWidget* parent, const QString& initialName) {
    return ChooseJpegPath(parent, QString::fromStdString(config_.RecPath), initialName);
  };
  report_ = [](QWidget* parent, const QString& message) {
    QMessageBox::warning(parent, UiText(strings::kErrorCaption), message);
  };
}

void SnapshotSaver::SaveOne(int pane) {
  const QString path = chooser_(window_, QString::fromStdString(video::SnapshotFileName(pane)));
  if (!path.isEmpty()) Report(SaveOneTo(pane, path));
}

void SnapshotSaver::SaveAll() {
  const QString chosen =
      chooser_(window_, QString::fromUtf8(video::kSnapshotAllFileName.data(),
                                          static_cast<int>(video::kSnapshotAllFileName.size())));
  if (!chosen.isEmpty()) Report(SaveAllTo(chosen));
}

QStringList SnapshotSaver::SaveOneTo(int pane, const QString& path) {
  video::Picture picture;
  {
    const video::PaneSnapshot shown = renderer_.Snapshot(pane);
    picture =
        video::MakeSnapshotPicture(shown.picture, shown.title, shown.timeText, config_.AVI_format);
  }
  std::string error;
  if (video::WriteJpegFile(picture, QFile::encodeName(path).toStdString(), &error)) return {};
  return {path + QStringLiteral(": ") + QString::fromStdString(error)};
}

QStringList SnapshotSaver::SaveAllTo(const QString& chosen) {
  QStringList failures;
  const std::string base = chosen.toStdString();
  const int count = std::clamp(config_.channelCount, 0, video::kPaneCount);
  for (int pane = 0; pane < count; ++pane) {
    failures += SaveOneTo(pane, QString::fromStdString(video::SnapshotAllPath(base, pane)));
  }
  return failures;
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
