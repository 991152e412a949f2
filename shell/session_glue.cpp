#include "shell/session_glue.h"

#include <QMetaObject>
#include <algorithm>

#include "shell/dvr_client_app.h"
#include "shell/i18n/string_ids.h"
#include "shell/main_dlg.h"
#include "shell/ptz_controls.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

QString Text(const link::SessionMessage& message) {
  return UiText(message.stringId, message.text);
}

const char* ButtonName(link::SessionButton button) {
  switch (button) {
    case link::SessionButton::kSaveAvi:
      return "saveAvi";
    case link::SessionButton::kSaveStream:
      return "saveStream";
    case link::SessionButton::kLivePlay:
      return "livePlay";
    case link::SessionButton::kLivePause:
      return "livePause";
    case link::SessionButton::kSetting:
      return "setting";
  }
  return "";
}

}  // namespace

SessionGlue::SessionGlue(CMainDlg& window, CDvrClientApp& app, video::ChannelRenderer& renderer)
    : QObject(&window),
      window_(window),
      app_(app),
      renderer_(renderer),
      gate_(renderer, [this] { return host_.SessionClosed(); }),
      decoder_(
          app.Config().AVI_format == 1 ? video::VideoStandard::kPal : video::VideoStandard::kNtsc,
          &gate_) {
  decoder_.SetChannelCount(app_.Config().channelCount);
  av_ = std::make_unique<link::AvSession>(host_, decoder_);
  av_->SetObserver(this);
  session_ = std::make_unique<link::Session>(*this, *av_);
  host_.Attach(session_.get());
  session_->SetChannelCount(app_.Config().channelCount);
  session_->SetVideoSeenReset([this] { av_->ClearVideoSeen(); });
}

SessionGlue::~SessionGlue() {
  // A probe still running reads the AV side's flag: it ends before the AV side goes.
  check_.Cancel();
  // The session joins its workers and stops the AV side before the decoder goes; the AV side
  // stops asking the session before it is destroyed.
  session_->Disconnect();
  host_.Attach(nullptr);
  session_.reset();
  av_.reset();
}

void SessionGlue::SetCredentials(const QString& user, const QString& password) {
  user_ = user;
  password_ = password.toStdString();
}

int SessionGlue::Connect() {
  const config::ActiveConfig& config = app_.Config();
  link::SessionSettings settings;
  settings.address = config.ip;
  settings.cmdPort = config.cmdPort;
  settings.avPort = config.avPort;
  settings.userIsAdmin = user_ == QLatin1String("admin");
  settings.password = password_;
  settings.oneChannelTransfer = config.OneCh != 0;
  settings.connectionCheck = config.ConnCheck != 0;
  settings.reconnectPeriodMs = config.reconnectEnabled ? config.reconnectPeriodMs : 0;
  settings.productTitle = UiText(strings::kProductTitle, "Tessaly Console").toStdString();
  window_.viewMode = static_cast<int>(link::ViewMode::kLive);
  session_->SetChannelCount(config.channelCount);
  // The session keeps its own copy for re-logons; this one is not needed any more.
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
  ++checkGeneration_;
  const int started = session_->Connect(settings);
  std::fill(settings.password.begin(), settings.password.end(), '\0');
  return started;
}

void SessionGlue::OperatorDisconnect() {
  ++checkGeneration_;
  session_->OperatorDisconnect();
}

void SessionGlue::CheckConnection() {
  // A tick left over from a closed session checks nothing.
  if (session_->SessionClosed()) {
    window_.StopTimer(MainTimer::kCheck);
    return;
  }
  const int generation = checkGeneration_.load();
  check_.OnTick(app_.Config().ip, [this, generation](bool reachable) {
    if (reachable) return;
    OnGui([this, generation] {
      if (generation != checkGeneration_.load() || session_->SessionClosed()) return;
      window_.StopTimer(MainTimer::kCheck);
      OperatorDisconnect();
      ShowMessage({strings::kConnectionCheckFailed,
                   "Checking connection failed, the connection to DVR is disconnected!"});
    });
  });
}

void SessionGlue::LivePlay() {
  if (!session_->LoggedOn()) return;
  window_.viewMode = static_cast<int>(link::ViewMode::kLive);
  session_->SetViewMode(link::ViewMode::kLive);
  session_->StartLive(link::LiveStartOrigin::kLivePlay);
}

void SessionGlue::LivePause() {
  av_->SetTransferOn(false);
  session_->SendCommand(link::kind::kControl, link::group::kLive, link::code::kStopTransfer, 1, 0);
}

void SessionGlue::Shutdown() {
  // With no session every request would be dropped: nothing to wait for.
  if (session_->SessionClosed()) return;
  session_->Shutdown();
}

video::LinkFlags SessionGlue::Link() const {
  video::LinkFlags link;
  link.loggedOn = session_->LoggedOn();
  link.transferOn = av_->TransferOn();
  return link;
}

void SessionGlue::PublishLiveView(const link::LiveViewState& state) {
  std::lock_guard lock(liveViewMutex_);
  // The PTZ controls' visibility is the session's to set (ShowPtzControls), not the window's.
  const bool ptzShown = liveView_.ptzControlsShown;
  liveView_ = state;
  liveView_.ptzControlsShown = ptzShown;
}

link::LiveViewState SessionGlue::LiveView() const {
  std::lock_guard lock(liveViewMutex_);
  return liveView_;
}

int SessionGlue::SendCommand(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                             std::uint32_t flag) {
  return session_->SendCommand(link::kind::kControl, group, code, value, flag);
}

void SessionGlue::ShowMessage(const link::SessionMessage& message) {
  window_.Messages().Post(Text(message));
}

void SessionGlue::EnableButtons(const std::vector<link::SessionButton>& buttons, bool enabled) {
  OnGui([this, buttons, enabled] {
    for (link::SessionButton button : buttons) {
      // Buttons whose operation this build lacks stay disabled.
      if (button == link::SessionButton::kSetting) {
        continue;
      }
      if (CIconButton* b = window_.ControlButton(QString::fromLatin1(ButtonName(button)))) {
        b->setEnabled(enabled &&
                      (button != link::SessionButton::kSaveStream || window_.RecordingAvailable()));
      }
    }
  });
}

void SessionGlue::SetWindowTitle(const std::string& title) {
  OnGui([this, text = QString::fromStdString(title)] { window_.SetTitle(text); });
}

void SessionGlue::SetConnectToggle(link::ConnectToggle state) {
  OnGui([this, state] {
    const bool connected = state == link::ConnectToggle::kConnected;
    CIconButton* b = window_.ConnectButton();
    const QString icon = connected ? QStringLiteral("disconnect") : QStringLiteral("connect");
    b->SetIconPair(skin::Icon(icon, skin::kIconHover), skin::Icon(icon, skin::kIconIdle));
    const int tip = connected ? strings::kTipDisconnect : strings::kTipConnect;
    b->setProperty("tooltipId", tip);
    b->SetTip(UiText(tip), true);
    emit ConnectionChanged(connected);
  });
}

void SessionGlue::RefreshTooltips() {
  OnGui([this] { window_.RefreshTooltips(); });
}

void SessionGlue::SetIndicator(link::SessionIndicator indicator, bool on) {
  OnGui([this, indicator, on] {
    switch (indicator) {
      case link::SessionIndicator::kDvr:
        window_.SetIndicator(Indicator::kDvr, on);
        break;
      case link::SessionIndicator::kAvi:
        window_.SetIndicator(Indicator::kAvi, on);
        break;
      case link::SessionIndicator::kLocal:
        window_.SetIndicator(Indicator::kLocal, on);
        break;
    }
  });
}

// The time-search group and the PlayBack dialog are not part of this build.
void SessionGlue::SetDiskChoices(const std::vector<link::SessionMessage>& /*disks*/) {}

void SessionGlue::LayOutPanes(int channelCount) {
  // Records of channels the DVR does not have are dropped from the next header on.
  decoder_.SetChannelCount(channelCount);
  // The live start follows at once on this thread and reads the view before the GUI thread has
  // laid the panes out: it must already see the layout the panes are about to get, or a window
  // left in a one-pane layout would ask for one channel and show it in a split.
  {
    std::lock_guard lock(liveViewMutex_);
    liveView_.singlePane = video::InitialLayout(channelCount) == video::kLayout1;
  }
  OnGui([this, channelCount] { window_.LayOutForChannelCount(channelCount, video::Notify::kNo); });
}

void SessionGlue::ShowPtzControls(bool shown) {
  // The next reply's decision must see this at once, before the GUI thread has shown anything.
  {
    std::lock_guard lock(liveViewMutex_);
    liveView_.ptzControlsShown = shown;
  }
  OnGui([this, shown] { window_.Ptz().SetShown(shown); });
}

void SessionGlue::ShowNoPtzChannel() {
  OnGui([this] { window_.Ptz().ShowChannelPicture(0); });
}

void SessionGlue::HideOtherViewGroups() {}

void SessionGlue::ClearPanes() {
  // A picture still on its way from a closed session lands before the blanking, not after.
  OnGui([this] {
    gate_.Drain();
    renderer_.Disconnected();
  });
}

void SessionGlue::ClearPaneSelection() {
  OnGui([this] { window_.SelectChannel(0); });
}

void SessionGlue::ResetPaneTitles(int channelCount) {
  OnGui([this, channelCount] {
    gate_.Drain();
    window_.ResetPanes(channelCount);
  });
}

void SessionGlue::ClearFrameList() {
  OnGui([this] {
    {
      std::lock_guard lock(notesMutex_);
      notes_.clear();
    }
    window_.FrameList()->clear();
  });
}

void SessionGlue::ResetSplitStarts() {
  OnGui([this] { window_.Layout().ResetPageStarts(); });
}

void SessionGlue::CloseFilePlay() {}

void SessionGlue::CloseSearchProgress() {
  OnGui([this] { window_.StartTimer(MainTimer::kCloseSearch, 1); });
}

void SessionGlue::ClosePlayBackDialog() {
  OnGui([this] { window_.StartTimer(MainTimer::kClosePlayBack, 1); });
}

void SessionGlue::StopRemotePlayback() {}

void SessionGlue::StartConnectionCheck(int periodMs) {
  OnGui([this, periodMs] { window_.StartTimer(MainTimer::kCheck, periodMs); });
}

void SessionGlue::StartReconnectTimer(int periodMs) {
  OnGui([this, periodMs] { window_.StartTimer(MainTimer::kReconnect, periodMs); });
}

void SessionGlue::StopReconnectTimer() {
  OnGui([this] { window_.StopTimer(MainTimer::kReconnect); });
}

void SessionGlue::EnableListControls(link::ListKind /*kind*/) {}
void SessionGlue::ListReceived(link::ListKind /*kind*/) {}
void SessionGlue::WorkerEnded(int /*result*/) {}

void SessionGlue::FrameNote(const char* line) {
  // Lines pile up under the lock and reach the list in one batch per turn of the event loop.
  bool queue = false;
  {
    std::lock_guard lock(notesMutex_);
    notes_.push_back(QString::fromUtf8(line));
    if (notes_.size() > static_cast<std::size_t>(FrameInfoList::kLineLimit)) {
      notes_.erase(notes_.begin());
    }
    queue = !notesQueued_;
    notesQueued_ = true;
  }
  if (queue) OnGui([this] { FlushFrameNotes(); });
}

void SessionGlue::FlushFrameNotes() {
  std::vector<QString> lines;
  {
    std::lock_guard lock(notesMutex_);
    lines.swap(notes_);
    notesQueued_ = false;
  }
  for (const QString& line : lines) window_.FrameList()->AddLine(line);
}

void SessionGlue::PaneTimeText(int channel, const char* timeText) {
  if (timeText == nullptr) return;
  gate_.PassIfOpen([&] { renderer_.SetChannelTimeText(channel, timeText); });
}

}  // namespace tessaly::shell
