// The session's side of the main window: owns the DVR session, the AV receiver and the live
// frame decoder, implements the observers they call from their threads, and routes the connect
// toggle and the live transport buttons.  Every observer call is marshalled onto the GUI thread
// with a queued invocation on this object and returns at once; the exceptions are the live
// pictures and event stamps, which go straight to the thread-safe renderer through a gate that
// closes with the session.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "link/av_session.h"
#include "link/connection_check.h"
#include "link/session.h"
#include "link/session_observer.h"
#include "shell/live_picture_gate.h"
#include "video/frame_decoder.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::shell {

class CMainDlg;
class CDvrClientApp;

class SessionGlue final : public QObject,
                          public link::SessionObserver,
                          public link::AvStreamObserver,
                          public video::CommandSink {
  Q_OBJECT

 public:
  // `renderer` outlives the glue.
  SessionGlue(CMainDlg& window, CDvrClientApp& app, video::ChannelRenderer& renderer);
  ~SessionGlue() override;

  // The connection's user and password for this run (from the command line); never stored.
  void SetCredentials(const QString& user, const QString& password);
  void SetTiming(const link::SessionTiming& timing) { session_->SetTiming(timing); }
  // Connect with the active configuration's address and ports and the credentials set last
  // (which are wiped here once handed to the session).  1 when an attempt started.
  int Connect();
  void OperatorDisconnect();
  void Disconnect() { session_->Disconnect(); }
  void LivePlay();
  void LivePause();
  void ReconnectTick() { session_->ReconnectTick(); }
  // Timer 4: no video in the period and the DVR no longer accepts connections ends the session.
  void CheckConnection();
  // At window destruction, with the waits between the requests.
  void Shutdown();

  link::Session& Session() { return *session_; }
  link::AvSession& Av() { return *av_; }
  link::ConnectionCheck& Check() { return check_; }
  video::LinkFlags Link() const;
  bool SessionClosed() const { return session_->SessionClosed(); }
  void SetMinimised(bool minimised) { minimised_.store(minimised); }
  // 0..20: below 20 the receiver pauses 200 - 10 x speed ms after each live record.
  void SetLiveSpeed(int speed) { liveSpeed_.store(speed); }
  // The state LiveView() answers from; updated on the GUI thread after every layout change.
  void PublishLiveView(const link::LiveViewState& state);

  // video::CommandSink: a kind-1 request on the command connection.
  int SendCommand(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                  std::uint32_t flag) override;

  // link::SessionObserver
  void ShowMessage(const link::SessionMessage& message) override;
  void EnableButtons(const std::vector<link::SessionButton>& buttons, bool enabled) override;
  void SetWindowTitle(const std::string& title) override;
  void SetConnectToggle(link::ConnectToggle state) override;
  void RefreshTooltips() override;
  void SetIndicator(link::SessionIndicator indicator, bool on) override;
  void SetDiskChoices(const std::vector<link::SessionMessage>& disks) override;
  void LayOutPanes(int channelCount) override;
  void ShowPtzControls(bool shown) override;
  void ShowNoPtzChannel() override;
  void HideOtherViewGroups() override;
  void ClearPanes() override;
  void ClearPaneSelection() override;
  void ResetPaneTitles(int channelCount) override;
  void ClearFrameList() override;
  void ResetSplitStarts() override;
  void CloseFilePlay() override;
  void CloseSearchProgress() override;
  void ClosePlayBackDialog() override;
  void StopRemotePlayback() override;
  void StartConnectionCheck(int periodMs) override;
  void StartReconnectTimer(int periodMs) override;
  void StopReconnectTimer() override;
  void EnableListControls(link::ListKind kind) override;
  void ListReceived(link::ListKind kind) override;
  void WorkerEnded(int result) override;
  link::LiveViewState LiveView() const override;

  // link::AvStreamObserver
  bool Minimized() const override { return minimised_.load(); }
  int LiveSpeed() const override { return liveSpeed_.load(); }
  void FrameNote(const char* line) override;
  void PaneTimeText(int channel, const char* timeText) override;

 signals:
  void ConnectionChanged(bool connected);

 private:
  // The AV receiver's view of the session, which is built after it and destroyed before it.
  // The receive thread asks on every record; the lock keeps the session from going away under
  // a question (a detached, still busy receive thread may ask after the glue has let go).
  class HostRelay final : public link::AvHost {
   public:
    void Attach(link::Session* session) {
      std::lock_guard lock(mutex_);
      session_ = session;
    }
    bool SessionClosed() const override {
      std::lock_guard lock(mutex_);
      return !session_ || session_->SessionClosed();
    }
    bool LoggedOn() const override {
      std::lock_guard lock(mutex_);
      return session_ && session_->LoggedOn();
    }
    void Disconnect() override {
      std::lock_guard lock(mutex_);
      if (session_) session_->Disconnect();
    }

   private:
    mutable std::mutex mutex_;
    link::Session* session_ = nullptr;
  };

  template <typename Fn>
  void OnGui(Fn&& fn) {
    QMetaObject::invokeMethod(this, std::forward<Fn>(fn), Qt::QueuedConnection);
  }
  void FlushFrameNotes();

  CMainDlg& window_;
  CDvrClientApp& app_;
  QString user_;
  std::string password_;
  std::atomic<bool> minimised_{false};
  // The Live page's `liveSpeed`, read by the receive thread after every record.
  std::atomic<int> liveSpeed_{link::kMaxLiveSpeed};

  mutable std::mutex liveViewMutex_;
  link::LiveViewState liveView_;

  std::mutex notesMutex_;
  std::vector<QString> notes_;  // frame lines waiting for the GUI thread
  bool notesQueued_ = false;    // under notesMutex_

  video::ChannelRenderer& renderer_;
  // Destroyed in reverse: the session joins its workers while the AV side still exists, the AV
  // side joins its thread while the decoder and the gate still exist.
  HostRelay host_;
  LivePictureGate gate_;
  video::FrameDecoder decoder_;
  std::unique_ptr<link::AvSession> av_;
  std::unique_ptr<link::Session> session_;
  // Destroyed first: its probe thread reads the AV side's `videoSeen`.  A probe's answer counts
  // only for the session it was started in.
  std::atomic<int> checkGeneration_{0};
  link::ConnectionCheck check_{[this] { return av_->VideoSeen(); },
                               [this] { av_->ClearVideoSeen(); }};
};

}  // namespace tessaly::shell
