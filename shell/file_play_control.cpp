#include "shell/file_play_control.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QStyle>

#include "media/playback_speed.h"
#include "shell/frame_info_list.h"
#include "shell/i18n/string_ids.h"
#include "shell/main_dlg.h"
#include "shell/session_glue.h"
#include "shell/skin.h"
#include "shell/speed_dlg.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"
#include "video/split_layout.h"

namespace tessaly::shell {

namespace {

constexpr int kFilePlayView = video::kViewFilePlay;
constexpr int kNoView = -1;
constexpr int kGroupHeight = 27;
constexpr int kSmallButton = 29;

QString ChooseWithDialog(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                      QStringLiteral("All Files (*.*);;DVR Files (*.dvr)"), nullptr,
                                      QFileDialog::ReadOnly);
}

}  // namespace

FilePlayControl::FilePlayControl(CMainDlg& window, QWidget* parent)
    : QObject(parent), window_(window) {
  player_.SetObserver(this);
  player_.Decoder().SetTarget(&window_.Renderer());
  chooser_ = [parent] { return ChooseWithDialog(parent); };

  group_ = new QWidget(parent);
  group_->setObjectName(QStringLiteral("filePlayGroup"));
  // Transport buttons and the position slider run left to right in every language, as time
  // does on a player's controls; only the group's place in the window is mirrored.
  group_->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(group_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  QStyle* style = QApplication::style();
  auto* open = MakeButton(QStringLiteral("fileOpen"), style->standardIcon(QStyle::SP_DirOpenIcon),
                          strings::kTipOpenFile);
  auto* play = MakeButton(QStringLiteral("filePlayPlay"), skin::Icon(QStringLiteral("play")),
                          strings::kTipPlay);
  auto* pause = MakeButton(QStringLiteral("filePlayPause"), skin::Icon(QStringLiteral("pause")),
                           strings::kTipPause);
  auto* first = MakeButton(QStringLiteral("filePlayFirst"),
                           style->standardIcon(QStyle::SP_MediaSkipBackward), strings::kTipFirst);
  auto* prev = MakeButton(QStringLiteral("filePlayPrev"),
                          style->standardIcon(QStyle::SP_MediaSeekBackward), strings::kTipStepPrev);
  auto* next = MakeButton(QStringLiteral("filePlayNext"),
                          style->standardIcon(QStyle::SP_MediaSeekForward), strings::kTipStepNext);
  auto* last = MakeButton(QStringLiteral("filePlayLast"),
                          style->standardIcon(QStyle::SP_MediaSkipForward), strings::kTipLast);
  for (CIconButton* b : buttons_) row->addWidget(b);

  slider_ = new QSlider(Qt::Horizontal, group_);
  slider_->setObjectName(QStringLiteral("filePlaySlider"));
  slider_->setRange(0, 0);
  row->addWidget(slider_, 1);
  from_ = new QLabel(QStringLiteral("From :"), group_);
  to_ = new QLabel(QStringLiteral("To :"), group_);
  current_ = new QLabel(QStringLiteral("Current :"), group_);
  for (QLabel* l : {from_, to_, current_}) row->addWidget(l);
  speedButton_ = new QPushButton(QString::number(player_.PlaybackSpeed()), group_);
  speedButton_->setObjectName(QStringLiteral("filePlaySpeed"));
  speedButton_->setFixedWidth(kSmallButton);
  row->addWidget(speedButton_);
  group_->hide();
  EnableTransport(false);

  connect(open, &QAbstractButton::clicked, this, &FilePlayControl::OpenChosen);
  connect(play, &QAbstractButton::clicked, this, &FilePlayControl::StartPlaying);
  connect(pause, &QAbstractButton::clicked, this, [this] { player_.Pause(); });
  connect(first, &QAbstractButton::clicked, this, [this] { player_.First(); });
  connect(last, &QAbstractButton::clicked, this, [this] { player_.Last(); });
  connect(prev, &QAbstractButton::clicked, this, [this] { player_.StepPrev(); });
  connect(next, &QAbstractButton::clicked, this, [this] { player_.StepNext(); });
  connect(slider_, &QSlider::sliderPressed, this, [this] { player_.BeginSeek(); });
  connect(slider_, &QSlider::sliderReleased, this, [this] { player_.EndSeek(slider_->value()); });
  connect(speedButton_, &QPushButton::clicked, this, &FilePlayControl::OpenSpeedPopup);
  RefreshTexts();
}

FilePlayControl::~FilePlayControl() {
  // The play thread reports to this object: it ends before the object does.
  player_.Pause();
}

CIconButton* FilePlayControl::MakeButton(const QString& name, const QIcon& icon, int tipId) {
  auto* button = new CIconButton(group_);
  button->setObjectName(name);
  button->SetIconPair(icon, QIcon());
  button->setProperty("tooltipId", tipId);
  button->setFixedSize(kSmallButton, kGroupHeight);
  buttons_.push_back(button);
  return button;
}

CIconButton* FilePlayControl::Button(const QString& name) const {
  for (CIconButton* b : buttons_) {
    if (b->objectName() == name) return b;
  }
  return nullptr;
}

void FilePlayControl::RefreshTexts() {
  for (CIconButton* b : buttons_) b->SetTip(UiText(b->property("tooltipId").toInt()), true);
  speedButton_->setToolTip(UiText(strings::kTipPlaybackSpeed));
  if (speedDlg_ != nullptr) speedDlg_->RefreshTexts();
}

void FilePlayControl::Place(int left, int top, int width) {
  PlaceChild(*group_, QRect(left, top, width, kGroupHeight));
}

void FilePlayControl::EnableTransport(bool enabled) {
  for (CIconButton* b : buttons_) {
    if (b->objectName() != QStringLiteral("fileOpen")) b->setEnabled(enabled);
  }
  slider_->setEnabled(enabled);
}

void FilePlayControl::Toggle() {
  if (open_) {
    Close();
    SetView(kNoView);
    window_.Renderer().Disconnected();
    return;
  }
  // Pictures from a file and from a DVR share the panes: a connection ends first.
  if (!window_.Glue().SessionClosed()) window_.Glue().OperatorDisconnect();
  open_ = true;
  group_->show();
  group_->raise();
  SetView(kFilePlayView);
  OpenChosen();
}

void FilePlayControl::SetView(int viewMode) {
  window_.viewMode = viewMode;
  // The routing takes every channel into a one-pane layout while a file plays.
  window_.Layout().SetViewMode(viewMode);
}

void FilePlayControl::OpenChosen() {
  if (player_.Playing()) return;
  const QString path = chooser_ ? chooser_() : QString();
  if (path.isEmpty()) {
    if (!player_.HasFile()) SetView(kNoView);
    return;
  }
  OpenFile(path);
}

bool FilePlayControl::OpenFile(const QString& path) {
  SetView(kFilePlayView);
  player_.SetChannelCount(window_.ChannelCount());
  player_.Decoder().SetChannelCount(window_.ChannelCount());

  QProgressDialog loading(UiText(strings::kLoadingFile), QString(), 0, 100, group_->parentWidget());
  loading.setWindowModality(Qt::WindowModal);
  loading.setMinimumDuration(0);
  int shown = -1;
  const bool opened = player_.Open(path.toStdString(), [&](std::int64_t done, std::int64_t total) {
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (percent == shown) return;
    shown = percent;
    loading.setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  loading.setValue(100);
  if (!opened) {
    EnableTransport(false);
    return false;
  }
  slider_->setRange(0, player_.Count());
  slider_->setValue(0);
  from_->setText(QStringLiteral("From : ") + QString::fromStdString(player_.FromText()));
  to_->setText(QStringLiteral("To : ") + QString::fromStdString(player_.ToText()));
  current_->setText(QStringLiteral("Current :"));
  EnableTransport(true);
  window_.Renderer().Disconnected();
  StartPlaying();
  return true;
}

void FilePlayControl::StartPlaying() {
  if (player_.Play()) Button(QStringLiteral("filePlayPlay"))->setEnabled(false);
  if (player_.StartFailed()) window_.Messages().Post(UiText(strings::kFilePlayError));
}

void FilePlayControl::Close() {
  player_.Pause();
  TakeReports();
  Button(QStringLiteral("filePlayPlay"))->setEnabled(player_.HasFile());
  group_->hide();
  if (speedDlg_ != nullptr) speedDlg_->hide();
  open_ = false;
}

void FilePlayControl::OpenSpeedPopup() {
  if (speedDlg_ == nullptr) {
    speedDlg_ = new CSpeedDlg(group_->window());
    connect(speedDlg_, &CSpeedDlg::SpeedChanged, this, &FilePlayControl::SetSpeed);
  }
  // Opening the popup goes back to the default speed; the slider follows, so that what it shows
  // is the speed in use.
  speedDlg_->ShowSpeed(media::kDefaultPlaybackSpeed);
  SetSpeed(media::kDefaultPlaybackSpeed);
  const QPoint at = speedButton_->mapToGlobal(QPoint(speedButton_->width(), -140));
  speedDlg_->setGeometry(at.x(), at.y(), 85, 150);
  speedDlg_->show();
  speedDlg_->raise();
  speedDlg_->activateWindow();
}

void FilePlayControl::SetSpeed(int speed) {
  player_.SetPlaybackSpeed(speed);
  speedButton_->setText(QString::number(player_.PlaybackSpeed()));
}

void FilePlayControl::RecordShown(int /*position*/, const media::FileRecordLine& line) {
  std::lock_guard lock(reportMutex_);
  pendingLines_.push_back(FrameInfoList::FileLine(line.channel, line.scale, line.size));
  // Only the newest lines can stay in the list.
  if (pendingLines_.size() > FrameInfoList::kLineLimit) pendingLines_.pop_front();
  PostReports();
}

void FilePlayControl::PositionChanged(int position) {
  std::lock_guard lock(reportMutex_);
  pendingPosition_ = position;
  PostReports();
}

void FilePlayControl::PlayingEnded() {
  std::lock_guard lock(reportMutex_);
  pendingEnded_ = true;
  PostReports();
}

void FilePlayControl::PostReports() {
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { TakeReports(); }, Qt::QueuedConnection);
}

void FilePlayControl::TakeReports() {
  QStringList lines;
  int position = -1;
  bool ended = false;
  {
    std::lock_guard lock(reportMutex_);
    lines.swap(pendingLines_);
    position = pendingPosition_;
    pendingPosition_ = -1;
    ended = pendingEnded_;
    pendingEnded_ = false;
    posted_ = false;
  }
  for (const QString& line : lines) window_.FrameList()->AddLine(line);
  if (position >= 0 && !slider_->isSliderDown()) slider_->setValue(position);
  if (!lines.isEmpty()) {
    current_->setText(QStringLiteral("Current : ") + QString::fromStdString(player_.CurrentText()));
  }
  if (ended) Button(QStringLiteral("filePlayPlay"))->setEnabled(true);
}

}  // namespace tessaly::shell
