#include "shell/file_play_control.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <algorithm>
#include <memory>

#include "i18n/string_ids.h"
#include "media/playback_speed.h"
#include "shell/frame_info_list.h"
#include "shell/message_relay.h"
#include "shell/session_glue.h"
#include "shell/skin.h"
#include "shell/speed_dlg.h"
#include "shell/speed_live_slider.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"
#include "shell/view_host.h"
#include "shell/view_state.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::shell {

namespace {

constexpr link::ViewMode kFilePlayView = link::ViewMode::kFilePlay;
constexpr link::ViewMode kNoView = link::ViewMode::kNone;
constexpr int kGroupHeight = 27;
constexpr int kSmallButton = 29;
constexpr int kButtonSpacing = 3;
// The row's controls stand this far from each other and from the split buttons.
constexpr int kGap = 6;

// The line of times: 81 pixels above the client area's bottom, 15 high, the "From :" label at
// x 230 and the "To :" label at x 660 of a window of the default width, each at least 130 wide.
constexpr int kTimeLineAboveBottom = 81;
constexpr int kTimeLineHeight = 15;
constexpr int kFromX = 230;
constexpr int kToX = 660;
constexpr int kLabelMinWidth = 130;
constexpr int kDefaultWindowWidth = 1025;
// Room kept right of the line, before the column of controls.
constexpr int kColumnMargin = 10;
// Narrow windows take room from the labels' places, not from the slider, until it is this wide:
// an hour-long file still resolves to well under a minute per pixel.
constexpr int kMinSliderWidth = 160;
// The transport buttons' row (the split buttons' row).
constexpr int kButtonRowAboveBottom = 64;

QString ChooseWithDialog(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                      QStringLiteral("All Files (*.*);;DVR Files (*.dvr)"), nullptr,
                                      QFileDialog::ReadOnly);
}

// Wide enough for `prefix` and any time text ("%Y/%m/%d %H:%M:%S") in the label's font.
int LabelWidth(const QLabel& label, const QString& prefix) {
  const int text =
      label.fontMetrics().horizontalAdvance(prefix + QStringLiteral("0000/00/00 00:00:00"));
  return std::max(kLabelMinWidth, text + 4);
}

}  // namespace

FilePlayControl::FilePlayControl(ViewHost& window, QWidget* parent)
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
  row->setSpacing(kButtonSpacing);
  struct ButtonParams {
    const char* name;
    const char* icon;
    int tip;
    std::function<void()> action;
  };
  const ButtonParams buttonList[] = {
      {"fileOpen", "open", strings::kTipOpenFile, [this] { OpenChosen(); }},
      {"filePlayPlay", "play", strings::kTipPlay, [this] { StartPlaying(); }},
      {"filePlayPause", "pause", strings::kTipPause, [this] { player_.Pause(); }},
      {"filePlayFirst", "first", strings::kTipFirst, [this] { player_.First(); }},
      {"filePlayPrev", "step_prev", strings::kTipStepPrev, [this] { player_.StepPrev(); }},
      {"filePlayNext", "step_next", strings::kTipStepNext, [this] { player_.StepNext(); }},
      {"filePlayLast", "last", strings::kTipLast, [this] { player_.Last(); }},
  };
  for (const ButtonParams& params : buttonList) {
    CIconButton* b =
        MakeButton(QString::fromLatin1(params.name), QString::fromLatin1(params.icon), params.tip);
    connect(b, &QAbstractButton::clicked, this, params.action);
  }
  for (CIconButton* b : buttons_) row->addWidget(b);
  speedButton_ = new QPushButton(QString::number(player_.PlaybackSpeed()), group_);
  speedButton_->setObjectName(QStringLiteral("filePlaySpeed"));
  speedButton_->setFixedSize(kSmallButton, kGroupHeight);
  row->addWidget(speedButton_);
  group_->setFixedSize(group_->sizeHint());

  // No layout: Place puts each control where the window's width allows.
  timeLine_ = new QWidget(parent);
  timeLine_->setObjectName(QStringLiteral("filePlayTimes"));
  // Times and the position run left to right in every language, like the transport.
  timeLine_->setLayoutDirection(Qt::LeftToRight);
  slider_ = new CTipSlider(Qt::Horizontal, timeLine_);
  slider_->setObjectName(QStringLiteral("filePlaySlider"));
  slider_->setRange(0, 0);
  slider_->SetTipText(
      [this](int value) { return QString::fromStdString(player_.TimeTextAt(value)); });
  current_ = new QLabel(QStringLiteral("Current :"), timeLine_);
  from_ = new QLabel(QStringLiteral("From :"), timeLine_);
  to_ = new QLabel(QStringLiteral("To :"), timeLine_);
  for (QLabel* l : {current_, from_, to_}) l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  current_->setObjectName(QStringLiteral("filePlayCurrent"));
  from_->setObjectName(QStringLiteral("filePlayFrom"));
  to_->setObjectName(QStringLiteral("filePlayTo"));
  group_->hide();
  timeLine_->hide();
  EnableTransport(false);

  // Pause on the press, show and go on at the release; a key or the wheel seeks at once.
  connect(slider_, &CTipSlider::SeekStarted, this, [this] { player_.BeginSeek(); });
  connect(slider_, &CTipSlider::SeekFinished, this, [this](int value) { player_.EndSeek(value); });
  connect(slider_, &CTipSlider::Stepped, this, &FilePlayControl::SeekTo);
  connect(speedButton_, &QPushButton::clicked, this, &FilePlayControl::OpenSpeedPopup);
  RefreshTexts();
}

FilePlayControl::~FilePlayControl() {
  // The play thread reports to this object: it ends before the object does.
  player_.Pause();
}

CIconButton* FilePlayControl::MakeButton(const QString& name, const QString& icon, int tipId) {
  auto* button = new CIconButton(group_);
  button->setObjectName(name);
  skin::DressButton(*button, icon);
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

void FilePlayControl::Place(QSize clientSize, int columnLeft) {
  const int width = clientSize.width();
  const int height = clientSize.height();

  // The button row: right of the last split button the unit's channel count shows (the view
  // buttons when it shows none).
  int splitRight = 0;
  for (const video::LayoutButton& b :
       video::LayoutButtons(window_.Layout().channelCount(), 0, height)) {
    if (b.shown) splitRight = std::max(splitRight, b.x + b.width);
  }
  for (const char* name : {"filePlay", "scanDisk", "playBack"}) {
    if (const QWidget* b = window_.ControlButton(QString::fromLatin1(name))) {
      splitRight = std::max(splitRight, b->geometry().right() + 1);
    }
  }
  transportRight_ = splitRight + kGap + group_->width();
  PlaceChild(*group_,
             QRect(QPoint(splitRight + kGap, height - kButtonRowAboveBottom), group_->size()));

  // The line of times, in the window's coordinates first.
  const int right = columnLeft - kColumnMargin;
  const int currentWidth = LabelWidth(*current_, QStringLiteral("Current : "));
  const int fromWidth = LabelWidth(*from_, QStringLiteral("From : "));
  const int toWidth = LabelWidth(*to_, QStringLiteral("To : "));
  const int currentX = video::kVideoLeft;
  // A wider window gives its width to the slider; a narrower one takes it from the room the
  // labels would keep, the slider's minimum last.
  const int toX = std::min(kToX + std::max(0, width - kDefaultWindowWidth), right - toWidth);
  const int fromX = std::max(currentX + currentWidth + kGap,
                             std::min(kFromX, toX - kGap - kMinSliderWidth - kGap - fromWidth));
  const int sliderX = fromX + fromWidth + kGap;
  const int sliderWidth = std::max(0, toX - kGap - sliderX);
  const int top = height - kTimeLineAboveBottom;
  PlaceChild(*timeLine_,
             QRect(currentX, top, std::max(0, toX + toWidth - currentX), kTimeLineHeight));
  current_->setGeometry(0, 0, currentWidth, kTimeLineHeight);
  from_->setGeometry(fromX - currentX, 0, fromWidth, kTimeLineHeight);
  slider_->setGeometry(sliderX - currentX, 0, sliderWidth, kTimeLineHeight);
  to_->setGeometry(toX - currentX, 0, toWidth, kTimeLineHeight);
}

int FilePlayControl::TransportRight() const {
  return transportRight_;
}

void FilePlayControl::ShowRow(bool shown) {
  group_->setVisible(shown);
  timeLine_->setVisible(shown);
  if (shown) {
    group_->raise();
    timeLine_->raise();
  }
  // The Live page's speed has nothing to pace while a file plays.
  window_.LiveSpeed().setVisible(!shown);
  emit ViewShown(shown);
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
  // Pictures from a file and from a DVR share the panes: a connection ends first, and the
  // status line says so once the session is over (after its own idle texts).
  if (!window_.Glue().SessionClosed()) {
    SessionGlue& glue = window_.Glue();
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(&glue, &SessionGlue::ConnectionChanged, this, [this, once](bool connected) {
      if (connected) return;
      disconnect(*once);
      emit StatusNote(UiText(strings::kFilePlayClosedSession));
    });
    glue.OperatorDisconnect();
  }
  open_ = true;
  ShowRow(true);
  SetView(kFilePlayView);
  OpenChosen();
}

void FilePlayControl::SetView(link::ViewMode viewMode) {
  // The routing takes every channel into a one-pane layout while a file plays.
  window_.View().Set(viewMode);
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
    // Missing, unreadable, or not a regular file (a FIFO, a device, a folder).
    EnableTransport(false);
    window_.Messages().Post(UiText(strings::kCannotOpenFile));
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
  open_ = false;
  ShowRow(false);
  if (speedDlg_ != nullptr) speedDlg_->hide();
}

void FilePlayControl::SeekTo(int position) {
  player_.BeginSeek();
  player_.EndSeek(position);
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
  // Into the list's ring on this thread; the list shows it only while it is visible.
  if (FrameInfoList* list = window_.FrameList())
    list->AddFileLine(line.channel, line.scale, line.size);
  std::lock_guard lock(reportMutex_);
  pendingShown_ = true;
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
  bool shown = false;
  int position = -1;
  bool ended = false;
  {
    std::lock_guard lock(reportMutex_);
    std::swap(shown, pendingShown_);
    position = pendingPosition_;
    pendingPosition_ = -1;
    ended = pendingEnded_;
    pendingEnded_ = false;
    posted_ = false;
  }
  if (position >= 0 && !slider_->isSliderDown()) slider_->setValue(position);
  if (shown) {
    current_->setText(QStringLiteral("Current : ") + QString::fromStdString(player_.CurrentText()));
  }
  if (ended) Button(QStringLiteral("filePlayPlay"))->setEnabled(true);
}

}  // namespace tessaly::shell
