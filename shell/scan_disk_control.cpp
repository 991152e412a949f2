#include "shell/scan_disk_control.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QStyle>
#include <algorithm>

#include "i18n/string_ids.h"
#include "link/command_packet.h"
#include "shell/audio_output.h"
#include "shell/frame_info_list.h"
#include "shell/message_relay.h"
#include "shell/recording_control.h"
#include "shell/session_glue.h"
#include "shell/skin.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"
#include "shell/view_state.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::shell {
namespace {

constexpr link::ViewMode kNoView = link::ViewMode::kNone;
constexpr int kGroupHeight = 27;
constexpr int kSmallButton = 29;
// The live stream's stop request: group 1, code 9, value 1.
constexpr std::uint32_t kStopStreamGroup = 1;
constexpr std::uint32_t kStopStreamCode = 9;
constexpr std::uint32_t kStopStreamValue = 1;
// How often the position shows while a scan runs.
constexpr int kProgressMs = 200;

const QString kOpenImageText = QStringLiteral("Open image…");

std::optional<ScanDiskControl::ImageChoice> ChooseWithDialog(QWidget* parent) {
  const QString hardDisk = QStringLiteral("DVR hard-disk images (*.img *.dd *.raw *.bin);;");
  const QString cdrom = QStringLiteral("DVR CD-ROM images (*.iso)");
  QString filter;
  const QString path = QFileDialog::getOpenFileName(
      parent, kOpenImageText, QString(), hardDisk + cdrom + QStringLiteral(";;All Files (*)"),
      &filter, QFileDialog::ReadOnly);
  if (path.isEmpty()) return std::nullopt;
  const bool isCdrom =
      filter == cdrom ||
      (filter != hardDisk.chopped(2) && path.endsWith(QStringLiteral(".iso"), Qt::CaseInsensitive));
  return ScanDiskControl::ImageChoice{
      path, isCdrom ? media::ImageKind::kCdrom : media::ImageKind::kHardDisk};
}

// What may be listed as an image: a regular file.  Asked of the name, not of an open file, so a
// FIFO or a device node is never opened (an open of a FIFO waits for a writer).
bool IsRegularFile(const QString& path) {
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The disk recorder left frames out: a .dvr record holds at most 65,536 payload bytes.
QString NotRecordedText(int frames) {
  return QStringLiteral(
             "Not recorded: %1 frame(s) longer than a .dvr record holds (65,536 "
             "bytes).")
      .arg(frames);
}

}  // namespace

ScanDiskControl::ScanDiskControl(ViewHost& window, QWidget* parent)
    : QObject(parent),
      window_(window),
      reader_(media::StorageRoots{}),
      decoder_(video::VideoStandard::kAuto, &window.Renderer()),
      scanner_({&decoder_, &window.Recording().DiskTap(), &audio_, this}) {
  audio_.SetObserver(this);
  chooser_ = [parent] { return ChooseWithDialog(parent); };
  sinkFactory_ = [] { return std::make_unique<AudioOutput>(); };

  // Two rows: the transport with the position beside the split buttons, the device, speed and
  // sound under them.
  group_ = new QWidget(parent);
  group_->setObjectName(QStringLiteral("scanDiskGroup"));
  group_->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(group_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  deviceGroup_ = new QWidget(parent);
  deviceGroup_->setObjectName(QStringLiteral("scanDiskDeviceGroup"));
  auto* deviceRow = new QHBoxLayout(deviceGroup_);
  deviceRow->setContentsMargins(0, 0, 0, 0);
  deviceRow->setSpacing(6);
  diskLabel_ = new QLabel(deviceGroup_);
  deviceRow->addWidget(diskLabel_);
  devices_ = new QComboBox(deviceGroup_);
  devices_->setObjectName(QStringLiteral("scanDiskDevices"));
  devices_->setMinimumContentsLength(28);
  devices_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  deviceRow->addWidget(devices_);
  rescan_ = new QPushButton(QStringLiteral("Rescan"), deviceGroup_);
  rescan_->setObjectName(QStringLiteral("scanDiskRescan"));
  deviceRow->addWidget(rescan_);

  QStyle* style = QApplication::style();
  auto* play = MakeButton(QStringLiteral("scanDiskPlay"), skin::Icon(QStringLiteral("play")),
                          strings::kTipPlay);
  auto* pause = MakeButton(QStringLiteral("scanDiskPause"), skin::Icon(QStringLiteral("pause")),
                           strings::kTipPause);
  auto* first = MakeButton(QStringLiteral("scanDiskFirst"),
                           style->standardIcon(QStyle::SP_MediaSkipBackward), strings::kTipFirst);
  auto* prev = MakeButton(QStringLiteral("scanDiskPrev"),
                          style->standardIcon(QStyle::SP_MediaSeekBackward), strings::kTipStepPrev);
  auto* next = MakeButton(QStringLiteral("scanDiskNext"),
                          style->standardIcon(QStyle::SP_MediaSeekForward), strings::kTipStepNext);
  auto* last = MakeButton(QStringLiteral("scanDiskLast"),
                          style->standardIcon(QStyle::SP_MediaSkipForward), strings::kTipLast);
  for (CIconButton* b : buttons_) row->addWidget(b);

  slider_ = new QSlider(Qt::Horizontal, group_);
  slider_->setObjectName(QStringLiteral("scanDiskSlider"));
  slider_->setRange(0, 0);
  row->addWidget(slider_, 1);
  position_ = new QLabel(QStringLiteral("Current Sector :"), group_);
  position_->setObjectName(QStringLiteral("scanDiskPosition"));
  position_->setMinimumWidth(150);
  row->addWidget(position_);
  speedLabel_ = new QLabel(QStringLiteral("Speed(0~20) "), deviceGroup_);
  deviceRow->addSpacing(12);
  deviceRow->addWidget(speedLabel_);
  speed_ = new QSpinBox(deviceGroup_);
  speed_->setObjectName(QStringLiteral("scanDiskSpeed"));
  speed_->setRange(0, media::kMaxScanSpeed);
  speed_->setValue(media::kDefaultScanSpeed);
  deviceRow->addWidget(speed_);
  sound_ = new QPushButton(deviceGroup_);
  sound_->setObjectName(QStringLiteral("scanDiskSound"));
  deviceRow->addWidget(sound_);
  deviceRow->addStretch(1);
  group_->hide();
  deviceGroup_->hide();

  progress_ = new QTimer(this);
  progress_->setInterval(kProgressMs);
  connect(progress_, &QTimer::timeout, this, [this] { ShowPosition(scanner_.Position()); });

  connect(devices_, &QComboBox::activated, this, &ScanDiskControl::DeviceChosen);
  connect(rescan_, &QPushButton::clicked, this, &ScanDiskControl::Rescan);
  connect(play, &QAbstractButton::clicked, this, &ScanDiskControl::Play);
  connect(pause, &QAbstractButton::clicked, this, &ScanDiskControl::Pause);
  connect(first, &QAbstractButton::clicked, this, &ScanDiskControl::First);
  connect(prev, &QAbstractButton::clicked, this, &ScanDiskControl::Prev);
  connect(next, &QAbstractButton::clicked, this, &ScanDiskControl::Next);
  connect(last, &QAbstractButton::clicked, this, &ScanDiskControl::Last);
  connect(slider_, &QSlider::sliderReleased, this, &ScanDiskControl::Seek);
  // A changed speed is taken while the position is at least 1; at position 0 (a device just
  // chosen, or First) the box is read by the next Play or step.
  connect(speed_, &QSpinBox::valueChanged, this, [this](int speed) {
    if (scanner_.Position() >= 1) scanner_.SetSpeed(speed);
  });
  connect(sound_, &QPushButton::clicked, this, &ScanDiskControl::ToggleSound);
  RefreshTexts();
  EnableTransport();
}

ScanDiskControl::~ScanDiskControl() {
  // Both threads report to this object: they end before it does.
  scanner_.Stop();
  audio_.Stop();
  scanner_.SetMedium(nullptr, false);
}

CIconButton* ScanDiskControl::MakeButton(const QString& name, const QIcon& icon, int tipId) {
  auto* button = new CIconButton(group_);
  button->setObjectName(name);
  button->SetIconPair(icon, QIcon());
  button->setProperty("tooltipId", tipId);
  button->setFixedSize(kSmallButton, kGroupHeight);
  buttons_.push_back(button);
  return button;
}

CIconButton* ScanDiskControl::Button(const QString& name) const {
  for (CIconButton* b : buttons_) {
    if (b->objectName() == name) return b;
  }
  return nullptr;
}

void ScanDiskControl::RefreshTexts() {
  for (CIconButton* b : buttons_) b->SetTip(UiText(b->property("tooltipId").toInt()), true);
  diskLabel_->setText(UiText(strings::kLabelPhysicalDisk));
  rescan_->setToolTip(UiText(strings::kTipRescanDevices));
  sound_->setToolTip(UiText(strings::kTipSound));
  // The button names what a press does.
  sound_->setText(UiText(muted_ ? strings::kSoundOn : strings::kSoundOff));
}

void ScanDiskControl::Place(const QRect& transport, const QRect& devices) {
  PlaceChild(*group_, QRect(transport.left(), transport.top(), transport.width(), kGroupHeight));
  PlaceChild(*deviceGroup_, QRect(devices.left(), devices.top(), devices.width(), kGroupHeight));
}

void ScanDiskControl::SetView(link::ViewMode viewMode) {
  window_.View().Set(viewMode);
}

void ScanDiskControl::Toggle() {
  if (open_) {
    Close();
    SetView(kNoView);
    window_.Renderer().Disconnected();
    return;
  }
  Show();
}

void ScanDiskControl::Show() {
  // Pictures from a disk and from a DVR share the panes: the live stream stops and the session
  // ends first.
  if (!window_.Glue().SessionClosed()) {
    window_.Glue().Session().SendCommand(link::kind::kControl, kStopStreamGroup, kStopStreamCode,
                                         kStopStreamValue, 0);
    window_.Glue().OperatorDisconnect();
  }
  open_ = true;
  SetView(link::ViewMode::kScanDisk);
  window_.Renderer().Disconnected();
  for (QWidget* g : {group_, deviceGroup_}) {
    g->show();
    g->raise();
  }
  if (!listed_) Rescan();
}

void ScanDiskControl::Close() {
  StopScan();
  window_.Recording().StopDiskRecording();
  group_->hide();
  deviceGroup_->hide();
  open_ = false;
}

void ScanDiskControl::StopScan() {
  scanner_.Stop();
  audio_.Stop();
  progress_->stop();
  TakeReports();
  ShowPosition(scanner_.Position());
  EnableTransport();
}

void ScanDiskControl::ReleaseDevice() {
  StopScan();
  scanner_.SetMedium(nullptr, false);
  worker_.Detach();
  medium_.reset();
  reader_.Close();
  currentRow_ = -1;
}

void ScanDiskControl::Rescan() {
  ReleaseDevice();
  reader_.Enumerate();
  for (const auto& [path, kind] : images_) reader_.AddImage(path, kind);
  listed_ = true;
  FillDevices(0);
}

void ScanDiskControl::FillDevices(int select) {
  std::vector<std::string> lines;
  reader_.FillNames(lines);
  devices_->clear();
  for (const std::string& line : lines) devices_->addItem(QString::fromStdString(line).trimmed());
  devices_->addItem(kOpenImageText);
  if (select >= 0 && select < reader_.RowCount()) {
    devices_->setCurrentIndex(select);
    ChooseDevice(select);
  } else {
    devices_->setCurrentIndex(-1);
    EnableTransport();
  }
}

void ScanDiskControl::DeviceChosen(int index) {
  if (index < reader_.RowCount()) {
    ChooseDevice(index);
    return;
  }
  // "Open image…"
  const auto choice = chooser_ ? chooser_() : std::nullopt;
  if (!choice || !AddImage(choice->path, choice->kind)) {
    devices_->setCurrentIndex(currentRow_);
  }
}

bool ScanDiskControl::AddImage(const QString& path, media::ImageKind kind) {
  const std::string name = path.toStdString();
  if (!IsRegularFile(path)) {
    window_.Messages().Post(path + QStringLiteral(": not a disk image file"));
    return false;
  }
  ReleaseDevice();
  if (reader_.AddImage(name, kind) != 1) {
    window_.Messages().Post(path + QStringLiteral(": cannot be read as a disk image"));
    FillDevices(-1);
    return false;
  }
  images_.emplace_back(name, kind);
  const auto& rows = reader_.Rows();
  const auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const media::DeviceEntry& r) { return r.path == name; });
  FillDevices(static_cast<int>(it - rows.begin()));
  return true;
}

bool ScanDiskControl::ChooseDevice(int row) {
  ReleaseDevice();
  if (!reader_.Open(row) || worker_.Attach(reader_) != 1) {
    reader_.Close();
    window_.Messages().Post(UiText(strings::kReadSectorError));
    EnableTransport();
    return false;
  }
  currentRow_ = row;
  const media::DeviceEntry& entry = reader_.Rows()[static_cast<std::size_t>(row)];
  medium_ = std::make_unique<media::WorkerMedium>(worker_, entry.sectors, kReadTimeoutMs);
  scanner_.SetMedium(medium_.get(), entry.isCdrom);
  decoder_.SetChannelCount(video::kMaxChannels);
  slider_->setRange(0, static_cast<int>(std::min<std::uint32_t>(entry.sectors, INT32_MAX)));
  slider_->setValue(0);
  ShowPosition(0);
  EnableTransport();
  return true;
}

void ScanDiskControl::EnableTransport() {
  const bool device = scanner_.HasMedium();
  const bool busy = scanner_.Busy();
  const bool steps = device && !scanner_.IsCdrom();
  for (CIconButton* b : buttons_) {
    const QString name = b->objectName();
    if (name == QStringLiteral("scanDiskPlay")) {
      b->setEnabled(device && !busy);
    } else if (name == QStringLiteral("scanDiskPause")) {
      b->setEnabled(device);
    } else {
      b->setEnabled(steps);
    }
  }
  slider_->setEnabled(device);
}

void ScanDiskControl::ShowPosition(std::int64_t position) {
  if (!slider_->isSliderDown()) {
    slider_->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, slider_->maximum())));
  }
  position_->setText(QStringLiteral("Current Sector : %1").arg(position));
}

void ScanDiskControl::Play() {
  if (!scanner_.HasMedium() || scanner_.Busy()) return;
  scanner_.Reap();
  ReadControls();
  scanner_.SetMuted(muted_);
  const bool cdrom = scanner_.IsCdrom();
  if (!cdrom) {
    if (!sink_ && sinkFactory_) sink_ = sinkFactory_();
    if (sink_ && !audio_.Start(*sink_, muted_)) {
      window_.Messages().Post(UiText(strings::kHddScanError));
    }
  }
  if (!scanner_.Play()) {
    audio_.Stop();
    window_.Messages().Post(UiText(cdrom ? strings::kCdromScanError : strings::kHddScanError));
    return;
  }
  progress_->start();
  EnableTransport();
}

void ScanDiskControl::ReadControls() {
  scanner_.SetSpeed(speed_->value());
}

void ScanDiskControl::Pause() {
  StopScan();
}

void ScanDiskControl::First() {
  if (scanner_.Busy()) return;
  scanner_.Reap();
  ReadControls();
  scanner_.SetPosition(0);
  if (scanner_.Step(+1)) EnableTransport();
}

void ScanDiskControl::Prev() {
  if (scanner_.Busy()) return;
  scanner_.Reap();
  ReadControls();
  if (scanner_.Step(-1)) EnableTransport();
}

void ScanDiskControl::Next() {
  if (scanner_.Busy()) return;
  scanner_.Reap();
  ReadControls();
  if (scanner_.Step(+1)) EnableTransport();
}

void ScanDiskControl::Last() {
  if (scanner_.Busy()) return;
  scanner_.Reap();
  ReadControls();
  scanner_.SetPosition(scanner_.Units());
  if (scanner_.Step(-1)) EnableTransport();
}

void ScanDiskControl::Seek() {
  const bool wasPlaying = scanner_.Busy();
  if (wasPlaying) StopScan();
  scanner_.SetPosition(slider_->value());
  ShowPosition(scanner_.Position());
  if (wasPlaying) Play();
}

void ScanDiskControl::ToggleSound() {
  muted_ = !muted_;
  scanner_.SetMuted(muted_);
  RefreshTexts();
}

void ScanDiskControl::DiskFrameShown(const media::DiskFrameLine& line) {
  // Into the list's ring on this thread; the list shows it only while it is visible.
  if (FrameInfoList* list = window_.FrameList()) {
    list->AddFileLine(line.channel, line.resolutionCode, line.payloadLength);
  }
}

void ScanDiskControl::AudioBlockLost() {
  std::lock_guard lock(reportMutex_);
  if (pendingMessages_.isEmpty()) pendingMessages_.push_back(UiText(strings::kSoundSendError));
  PostReports();
}

void ScanDiskControl::FrameNotRecorded(const media::DiskFrameLine&) {
  std::lock_guard lock(reportMutex_);
  ++pendingNotRecorded_;
}

void ScanDiskControl::ShowAudioMessage(const media::AudioMessage& message) {
  std::lock_guard lock(reportMutex_);
  pendingMessages_.push_back(UiText(message.stringId, message.text));
  PostReports();
}

void ScanDiskControl::ScanEnded(media::ScanEnd end, std::int64_t position) {
  std::lock_guard lock(reportMutex_);
  pendingEnd_ = end;
  pendingFailed_ = position;
  PostReports();
}

void ScanDiskControl::PostReports() {
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { TakeReports(); }, Qt::QueuedConnection);
}

void ScanDiskControl::TakeReports() {
  QStringList messages;
  std::optional<media::ScanEnd> end;
  std::int64_t failed = -1;
  int notRecorded = 0;
  {
    std::lock_guard lock(reportMutex_);
    messages.swap(pendingMessages_);
    end = pendingEnd_;
    pendingEnd_.reset();
    failed = pendingFailed_;
    posted_ = false;
    // Told once, when the scan or step that left them out has ended.
    if (end) std::swap(notRecorded, pendingNotRecorded_);
  }
  for (const QString& text : messages) window_.Messages().Post(text);
  if (!end) return;
  if (*end == media::ScanEnd::kReadError) {
    window_.Messages().Post(
        QStringLiteral("%1 #%2").arg(UiText(strings::kReadSectorError)).arg(failed));
  }
  if (notRecorded > 0) window_.Messages().Post(NotRecordedText(notRecorded));
  if (!scanner_.Busy()) {
    scanner_.Reap();
    audio_.Stop();
    progress_->stop();
  }
  ShowPosition(scanner_.Position());
  EnableTransport();
}

}  // namespace tessaly::shell
