#include "shell/session_glue.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

#include "shell/avi_control.h"
#include "shell/dvr_client_app.h"
#include "shell/file_play_control.h"
#include "shell/frame_info_list.h"
#include "i18n/format_text.h"
#include "shell/scan_disk_control.h"
#include "i18n/string_ids.h"
#include "shell/message_relay.h"
#include "shell/ptz_controls.h"
#include "shell/recording_control.h"
#include "shell/session_view.h"
#include "shell/skin.h"
#include "shell/ui_text.h"
#include "shell/view_state.h"

namespace tessaly::shell {

namespace {

// A channel whose records all failed this many times without one picture is reported.
constexpr std::int64_t kTroubleRecords = 25;
constexpr int kTroubleCheckPeriodMs = 2000;

// The window's own waits at exit: the shutdown sequence takes about 1.1 s, a teardown a moment.
constexpr std::chrono::milliseconds kShutdownWait{5000};

QString Text(const link::OperatorMessage& message) {
  return UiText(message.stringId, message.text);
}

// The operator is told what ended a session that the program did not end itself.
const link::OperatorMessage* EndMessage(const link::ConnectionStatus& status) {
  switch (status.reason) {
    case link::EndReason::kConnectFailed:
      // A re-logon that cannot connect leaves the session closed without a message.
      return status.attempt == link::Attempt::kRelogon ? nullptr
                                                       : &link::messages::kConnectSocketFailed;
    case link::EndReason::kLogonRefused:
      return &link::messages::kLogonFailed;
    case link::EndReason::kDvrBackingUp:
      return &link::messages::kBackupInDvr;
    case link::EndReason::kAvFailed:
      return &link::messages::kAvConnectFailed;
    case link::EndReason::kReconnectGaveUp:
      return &link::messages::kConnectionFailed;
    case link::EndReason::kProbeFailed: {
      static constexpr link::OperatorMessage kProbeFailed{
          strings::kConnectionCheckFailed,
          "Checking connection failed, the connection to DVR is disconnected!"};
      return &kProbeFailed;
    }
    case link::EndReason::kNone:
    case link::EndReason::kNoLogonReply:
    case link::EndReason::kClosedByDvr:
    case link::EndReason::kSilence:
      break;
  }
  return nullptr;
}

}  // namespace

SessionGlue::SessionGlue(SessionView& window, QObject* parent, CDvrClientApp& app,
                         video::ChannelRenderer& renderer)
    : QObject(parent),
      window_(window),
      app_(app),
      renderer_(renderer),
      gate_(renderer, [this] { return connection_.SessionClosed(); }),
      decoder_(
          app.Config().AVI_format == 1 ? video::VideoStandard::kPal : video::VideoStandard::kNtsc,
          &gate_),
      connection_(*this, decoder_) {
  decoder_.SetChannelCount(app_.Config().channelCount);
  connection_.SetStreamObserver(this);
  connection_.SetChannelCount(app_.Config().channelCount);
  connection_.SetLiveViewSource([this] {
    std::lock_guard lock(liveViewMutex_);
    return liveView_;
  });
  troubleTimer_.setInterval(kTroubleCheckPeriodMs);
  connect(&troubleTimer_, &QTimer::timeout, this, &SessionGlue::CheckDecodeTrouble);
}

SessionGlue::~SessionGlue() {
  // Every thread of the core ends here, while the decoder, the gate and this object are whole;
  // the core's own destructor then finds nothing open.
  connection_.Disconnect();
  connection_.WaitUntilIdle(kShutdownWait);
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
  window_.View().Set(link::ViewMode::kLive);
  connection_.SetChannelCount(config.channelCount);
  // The core keeps its own copy for re-logons; this one is not needed any more.
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
  const bool queued = connection_.Connect(settings);
  std::fill(settings.password.begin(), settings.password.end(), '\0');
  return queued ? 1 : 0;
}

void SessionGlue::OperatorDisconnect() {
  connection_.Disconnect();
}

void SessionGlue::LivePlay() {
  if (!connection_.LoggedOn()) return;
  window_.View().Set(link::ViewMode::kLive);
  connection_.StartLive(link::LiveStartOrigin::kLivePlay);
}

void SessionGlue::LivePause() {
  connection_.SetTransferOn(false);
  connection_.SendCommand(link::kind::kControl, link::group::kLive, link::code::kStopTransfer, 1,
                          0);
}

void SessionGlue::Shutdown() {
  connection_.Shutdown();
  connection_.WaitUntilIdle(kShutdownWait);
}

video::LinkFlags SessionGlue::Link() const {
  video::LinkFlags link;
  link.loggedOn = connection_.LoggedOn();
  link.transferOn = connection_.TransferOn();
  return link;
}

void SessionGlue::PublishLiveView(const link::LiveViewState& state) {
  std::lock_guard lock(liveViewMutex_);
  // The PTZ controls' visibility follows the DVR's answers (PtzAllowed), not the layout.
  const bool ptzShown = liveView_.ptzControlsShown;
  liveView_ = state;
  liveView_.ptzControlsShown = ptzShown;
}

int SessionGlue::SendCommand(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                             std::uint32_t flag) {
  return connection_.SendCommand(link::kind::kControl, group, code, value, flag);
}

void SessionGlue::ShowMessage(const link::OperatorMessage& message) {
  window_.Messages().Post(Text(message));
}

void SessionGlue::StateChanged(const link::ConnectionStatus& status) {
  OnGui([this, status] { OnState(status); });
}

void SessionGlue::OnState(const link::ConnectionStatus& status) {
  switch (status.state) {
    case link::ConnectionState::kConnecting:
      // Pictures from a file and from a DVR share the panes: a reconnection closes FilePlay.
      if (status.attempt == link::Attempt::kReconnect && window_.FilePlay().IsOpen()) {
        window_.FilePlay().Toggle();
      }
      if (status.attempt == link::Attempt::kReconnect && window_.ScanDisk().IsOpen()) {
        window_.ScanDisk().Toggle();
      }
      if (status.attempt != link::Attempt::kRelogon) {
        window_.View().Set(link::ViewMode::kLive);
      }
      window_.RefreshTooltips();
      ClearPanes();
      if (status.attempt == link::Attempt::kReconnect) {
        window_.Layout().ResetPageStarts();
      } else {
        window_.SelectChannel(0);
      }
      window_.FrameList()->Clear();
      for (int ch = 0; ch < video::kMaxChannels; ++ch) {
        troubleBase_[static_cast<std::size_t>(ch)] = decoder_.Trouble(ch);
      }
      troubleSaid_.fill(false);
      break;
    case link::ConnectionState::kLoggedOn:
      ShowLoggedOn(status.address);
      troubleTimer_.start();
      break;
    case link::ConnectionState::kStreaming:
      break;
    case link::ConnectionState::kEnding:
      window_.SetTitle(UiText(strings::kProductTitle, "Tessaly Console"));
      ShowPtz(false);
      break;
    case link::ConnectionState::kIdle:
      troubleTimer_.stop();
      ShowIdle(status);
      break;
  }
}

void SessionGlue::CheckDecodeTrouble() {
  if (connection_.SessionClosed()) return;
  const int channels = std::clamp(connection_.ChannelCount(), 0, video::kMaxChannels);
  for (int ch = 0; ch < channels; ++ch) {
    const auto index = static_cast<std::size_t>(ch);
    if (troubleSaid_[index]) continue;
    const video::DecodeTrouble now = decoder_.Trouble(ch);
    const video::DecodeTrouble& base = troubleBase_[index];
    if (now.shown > base.shown || now.failed - base.failed < kTroubleRecords) continue;
    troubleSaid_[index] = true;
    QString text;
    if (now.lastFailure == video::DisplayResult::kWrongSize && now.expectedHeight > 0) {
      const char* standard = now.expectedHeight == video::kPalHeight ? "PAL" : "NTSC";
      text = QString::fromStdString(i18n::FormatText(
          UiText(strings::kChannelWrongSize,
                 "Channel %02d shows no picture: its pictures are %dx%d, not the size of the %s "
                 "standard set in the settings.")
              .toStdString(),
          {ch + 1, now.pictureWidth, now.pictureHeight, std::string_view(standard)}));
    } else {
      text = QString::fromStdString(i18n::FormatText(
          UiText(strings::kChannelUndecodable,
                 "Channel %02d shows no picture: none of its records could be decoded.")
              .toStdString(),
          {ch + 1}));
    }
    window_.Messages().Post(text);
  }
}

void SessionGlue::ShowLoggedOn(const std::string& address) {
  window_.SetTitle(UiText(strings::kProductTitle, "Tessaly Console") + QStringLiteral(" - ") +
                   QString::fromStdString(address));
  ShowToggle(true);
  EnableLogonButtons();
  window_.Ptz().ShowChannelPicture(0);
  emit ConnectionChanged(true);
}

void SessionGlue::ShowIdle(const link::ConnectionStatus& status) {
  window_.SetTitle(UiText(strings::kProductTitle, "Tessaly Console"));
  ShowToggle(false);
  EnableLogonButtons();
  ShowPtz(false);

  // A session that ended on its own leaves no picture frozen with its old time and no recording
  // or export running on a stream that has stopped; the operator is told once.
  const bool stopped =
      window_.Recording().NetworkRecorder().IsRecording() || window_.Avi().Saving();
  gate_.Drain();
  window_.ResetPanes(connection_.ChannelCount());
  emit ConnectionChanged(false);
  if (status.reason == link::EndReason::kDvrBackingUp) {
    window_.StartTimer(MainTimer::kCloseSearch, 1);
  }
  if (const link::OperatorMessage* message = EndMessage(status)) ShowMessage(*message);
  if (stopped && !status.byOperator) {
    ShowMessage({strings::kStoppedWithConnection,
                 "The connection to the DVR ended: recording and AVI export were stopped."});
  }
}

void SessionGlue::ShowToggle(bool connected) {
  CIconButton* b = window_.ConnectButton();
  const QString icon = connected ? QStringLiteral("disconnect") : QStringLiteral("connect");
  b->SetIconPair(skin::Icon(icon, skin::kIconHover), skin::Icon(icon, skin::kIconIdle));
  const int tip = connected ? strings::kTipDisconnect : strings::kTipConnect;
  b->setProperty("tooltipId", tip);
  b->SetTip(UiText(tip), true);
}

void SessionGlue::EnableLogonButtons() {
  for (const char* name : {"saveAvi", "saveStream", "livePlay", "livePause"}) {
    if (CIconButton* b = window_.ControlButton(QString::fromLatin1(name))) {
      b->setEnabled(QLatin1String(name) != QLatin1String("saveStream") ||
                    window_.RecordingAvailable());
    }
  }
}

void SessionGlue::ClearPanes() {
  // A picture still on its way from a closed session lands before the blanking, not after.
  gate_.Drain();
  renderer_.Disconnected();
}

void SessionGlue::ShowPtz(bool shown) {
  {
    std::lock_guard lock(liveViewMutex_);
    liveView_.ptzControlsShown = shown;
  }
  window_.Ptz().SetShown(shown);
}

void SessionGlue::UnitLearned(const link::DvrUnit& unit) {
  // Records of channels the DVR does not have are dropped from the next header on.
  decoder_.SetChannelCount(unit.channelCount);
  // The live start follows at once on the reader thread and reads the view before the GUI thread
  // has laid the panes out: it must already see the layout the panes are about to get, or a
  // window left in a one-pane layout would ask for one channel and show it in a split.
  {
    std::lock_guard lock(liveViewMutex_);
    liveView_.singlePane = video::InitialLayout(unit.channelCount) == video::kLayout1;
  }
  OnGui([this, unit] { window_.LayOutForChannelCount(unit.channelCount, video::Notify::kNo); });
}

void SessionGlue::DvrRecording(bool recording) {
  OnGui([this, recording] { window_.SetIndicator(Indicator::kDvr, recording); });
}

void SessionGlue::PtzAllowed(bool allowed) {
  // The next reply's decision must see this at once, before the GUI thread has shown anything.
  {
    std::lock_guard lock(liveViewMutex_);
    liveView_.ptzControlsShown = allowed;
  }
  OnGui([this, allowed] { window_.Ptz().SetShown(allowed); });
}

void SessionGlue::TransferChanged(bool /*on*/) {
  OnGui([this] {
    if (CIconButton* b = window_.ControlButton(QStringLiteral("livePlay"))) b->setEnabled(true);
  });
}

void SessionGlue::LiveStartSent(bool allChannels) {
  if (allChannels) OnGui([this] { ClearPanes(); });
}

void SessionGlue::StatusNotice(std::uint8_t status, link::StatusSource source) {
  OnGui([this, status, source] {
    if (source == link::StatusSource::kStartAnswer) {
      if (status == 3) window_.StartTimer(MainTimer::kCloseSearch, 1);
      return;
    }
    if (status == 4 && window_.Ptz().Shown()) {
      ShowPtz(false);
      ShowMessage(link::messages::kPtzControlMode);
    }
    // The DVR went into PTZ control mode during remote playback.
    if (status == 3 && window_.View().Is(link::ViewMode::kPlayBack)) {
      window_.StartTimer(MainTimer::kClosePlayBack, 1);
      window_.StartTimer(MainTimer::kCloseSearch, 1);
      ShowMessage(link::messages::kPtzControlMode);
      ClearPanes();
    }
  });
}

void SessionGlue::ListArrived(const link::ListArrival& arrival) {
  OnGui([this, arrival] { emit ListArrivedOnGui(arrival); });
  if (arrival.chunk || arrival.count != 0) return;  // the PlayBack dialog reads the lists
  ShowMessage(arrival.kind == link::ListKind::kRecord ? link::messages::kNoRecordLists
                                                      : link::messages::kNoEventLists);
}

void SessionGlue::SearchAnswered(link::SearchAnswer answer) {
  OnGui([this, answer] {
    window_.StartTimer(MainTimer::kCloseSearch, 1);
    emit SearchAnsweredOnGui(answer);
  });
  if (answer == link::SearchAnswer::kOk) ShowMessage(link::messages::kSearchOk);
  if (answer == link::SearchAnswer::kFail) ShowMessage(link::messages::kSearchFail);
}

void SessionGlue::ListEntryInactive() {
  ShowMessage(link::messages::kListInactive);
}

void SessionGlue::FrameNote(const char* line) {
  // Copied into the list's ring on this thread; the list shows it only while it is visible.
  if (FrameInfoList* list = window_.FrameList()) list->AddLine(line);
}

void SessionGlue::PaneTimeText(int channel, const char* timeText) {
  if (timeText == nullptr) return;
  gate_.PassIfOpen([&] { renderer_.SetChannelTimeText(channel, timeText); });
}

}  // namespace tessaly::shell
