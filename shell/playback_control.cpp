#include "shell/playback_control.h"

#include "shell/controls/icon_button.h"
#include "shell/file_play_control.h"
#include "shell/view_host.h"
#include "shell/view_state.h"
#include "shell/ptz_controls.h"
#include "shell/session_glue.h"
#include "shell/speed_remote_control.h"
#include "shell/ui_direction.h"

namespace tessaly::shell {

namespace {

constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 27;
constexpr int kIndicatorWidth = 40;

}  // namespace

PlaybackControl::PlaybackControl(ViewHost& window, RemoteSpeedControl& remote, QObject* parent)
    : QObject(parent), window_(window), remote_(remote) {
  SessionGlue& glue = window_.Glue();
  CPlayBackDlg::Link link;
  link.core = &glue.Core();
  link.messages = &window_.Messages();
  link.remotePlaying = [this] { return RemotePlaying(); };
  link.selection = &selection_;
  dialog_ = new CPlayBackDlg(std::move(link), &window_.Window());
  progress_ = new CSearchProgressDlg(
      [this] {
        window_.Glue().Core().SendCommand(link::kind::kControl, link::group::kTimeSearch,
                                          link::code::kSearchStop, 1, 0);
      },
      &window_.Window());
  timeSearch_ = new TimeSearchGroup(glue.Core(), window_.Messages(), selection_, &window_.Window());
  timeSearch_->hide();
  connect(dialog_, &QDialog::finished, this, &PlaybackControl::DialogFinished);
  connect(progress_, &CSearchProgressDlg::Ended, this, &PlaybackControl::SearchEnded);
  connect(&glue, &SessionGlue::ListArrivedOnGui, dialog_, &CPlayBackDlg::OnListArrived);
  connect(&glue, &SessionGlue::SearchAnsweredOnGui, this, &PlaybackControl::OnSearchAnswered);
  connect(&glue, &SessionGlue::ConnectionChanged, this, &PlaybackControl::OnConnectionChanged);
  if (CIconButton* pause = remote_.Button(QStringLiteral("remotePause"))) {
    connect(pause, &QAbstractButton::clicked, this, [this] { started_ = false; });
  }
  if (CIconButton* button = window_.ControlButton(QStringLiteral("playBack"))) {
    connect(button, &QAbstractButton::clicked, this, &PlaybackControl::Open);
  }
  // Live "Play" closes the playback view and returns to live pictures.
  if (CIconButton* button = window_.ControlButton(QStringLiteral("livePlay"))) {
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (window_.Glue().Core().LoggedOn()) LeaveView();
    });
  }
}

bool PlaybackControl::RemotePlaying() const {
  return started_ || remote_.RemotePlayback();
}

void PlaybackControl::Open() {
  SessionGlue& glue = window_.Glue();
  if (!glue.Core().LoggedOn() || dialog_->isVisible()) return;
  // Pictures from a file and from the DVR share the panes.
  if (window_.FilePlay().IsOpen()) window_.FilePlay().Toggle();
  LeaveView();
  window_.Renderer().RepaintAllPanes();
  // The live-only controls give way while the operator looks for a recording.
  window_.Ptz().SetShown(false);
  window_.View().Set(link::ViewMode::kPlayBack);
  dialog_->open();
}

void PlaybackControl::DialogFinished() {
  switch (dialog_->LastOutcome()) {
    case CPlayBackDlg::Outcome::kPlayEntry: {
      // Sent after the dialog's closing has stopped the stream, so the stop cannot end the
      // playback asked for here.
      link::Connection& core = window_.Glue().Core();
      core.SetPlaybackSelection(selection_);
      core.SendCommand(link::kind::kControl, link::group::kListPlayback, link::code::kPlayEntry, 0,
                       0);
      started_ = true;
      EnterView();
      break;
    }
    case CPlayBackDlg::Outcome::kTimeSearch: {
      link::Connection& core = window_.Glue().Core();
      core.SetPlaybackSelection(selection_);
      core.SendCommand(link::kind::kControl, link::group::kTimeSearch, link::code::kSearchStart, 0,
                       0);
      progress_->Start();
      break;
    }
    case CPlayBackDlg::Outcome::kNothing:
      LeaveView();
      window_.Glue().LivePlay();
      break;
  }
}

void PlaybackControl::SearchEnded(CSearchProgressDlg::Outcome outcome) {
  if (outcome == CSearchProgressDlg::Outcome::kAnswered && window_.Glue().Core().LoggedOn()) {
    started_ = true;
    EnterView();
    return;
  }
  // Cancelled: the stream counts as paused and the window stays out of the playback view.
  started_ = false;
  window_.Glue().Core().SetTransferOn(false);
  LeaveView();
}

void PlaybackControl::OnSearchAnswered(link::SearchAnswer answer) {
  // A failed search stops a playback that runs.
  if (answer == link::SearchAnswer::kFail && RemotePlaying()) StopPlayback();
}

void PlaybackControl::StopPlayback() {
  started_ = false;
  remote_.Pause();
}

void PlaybackControl::EnterView() {
  inView_ = true;
  remote_.SetShown(true);
  timeSearch_->show();
  window_.View().Set(link::ViewMode::kPlayBack);
}

void PlaybackControl::LeaveView() {
  inView_ = false;
  started_ = false;
  remote_.SetShown(false);
  timeSearch_->hide();
}

void PlaybackControl::CloseDialog() {
  // The DVR went into PTZ control mode: a playback that runs stops.
  if (inView_ && RemotePlaying()) StopPlayback();
  if (dialog_->isVisible()) dialog_->reject();
}

void PlaybackControl::CloseSearchProgress() {
  progress_->Answered();
}

void PlaybackControl::OnConnectionChanged(bool connected) {
  if (CIconButton* button = window_.ControlButton(QStringLiteral("playBack"))) {
    button->setEnabled(connected);
  }
  if (connected) {
    // The disks of the unit, as the logon reply told them.
    timeSearch_->FillDisks(window_.Glue().Session().DvrDisks());
    return;
  }
  progress_->Answered();
  CloseDialog();
  LeaveView();
}

void PlaybackControl::Place(int left, int top) {
  int x = left;
  for (const char* name : {"remotePlay", "remotePause", "remoteBackward", "remoteForward"}) {
    if (CIconButton* b = remote_.Button(QString::fromLatin1(name))) {
      PlaceChild(*b, QRect(x, top, kButtonWidth, kButtonHeight));
    }
    x += kButtonWidth + 4;
  }
  PlaceChild(*remote_.Indicator(), QRect(x, top, kIndicatorWidth, kButtonHeight));
}

void PlaybackControl::PlaceTimeSearch(int left, int top, int width) {
  PlaceChild(*timeSearch_, QRect(left, top, width, kButtonHeight + 2));
}

void PlaybackControl::RefreshTexts() {
  dialog_->RefreshTexts();
  timeSearch_->RefreshTexts();
}

}  // namespace tessaly::shell
