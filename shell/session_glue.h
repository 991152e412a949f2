// The connection's side of the main window: owns the connection core and the live frame
// decoder, turns the core's events into the window's widget actions and the system's texts, and
// routes the connect toggle and the live transport buttons.  Every event is queued onto the GUI
// thread with this object as context and returns at once; the exceptions are the live pictures
// and event stamps, which go straight to the thread-safe renderer through a gate that closes
// with the session.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "link/connection.h"
#include "shell/live_picture_gate.h"
#include "video/frame_decoder.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::shell {

class CDvrClientApp;
class SessionView;

class SessionGlue final : public QObject,
                          public link::ConnectionEvents,
                          public link::AvStreamObserver,
                          public video::CommandSink {
  Q_OBJECT

 public:
  // `window`, `app` and `renderer` outlive the glue; `parent` owns it.
  SessionGlue(SessionView& window, QObject* parent, CDvrClientApp& app,
              video::ChannelRenderer& renderer);
  ~SessionGlue() override;

  // The connection's user and password for this run (from the command line); never stored.
  void SetCredentials(const QString& user, const QString& password);
  void SetTiming(const link::SessionTiming& timing) { connection_.SetTiming(timing); }
  // Connect with the active configuration's address and ports and the credentials set last
  // (which are wiped here once handed to the core).  1 when an attempt was queued.
  int Connect();
  void OperatorDisconnect();
  void LivePlay();
  void LivePause();
  // At window destruction: the stop and session-end requests with their pauses, then the end;
  // waits (bounded) for the core to be idle.
  void Shutdown();

  link::Connection& Core() { return connection_; }
  link::Session& Session() { return connection_.Values(); }
  link::AvSession& Av() { return connection_.Av(); }
  video::LinkFlags Link() const;
  // No session and no attempt under way: the toggle connects, the settings may change.
  bool SessionClosed() const { return connection_.State() == link::ConnectionState::kIdle; }
  void SetMinimised(bool minimised) { minimised_.store(minimised); }
  // 0..20: below 20 the receiver pauses 200 - 10 x speed ms after each live record.
  void SetLiveSpeed(int speed) { liveSpeed_.store(speed); }
  // The state the live start reads; updated on the GUI thread after every layout change.
  void PublishLiveView(const link::LiveViewState& state);

  // video::CommandSink: a kind-1 request on the command connection.
  int SendCommand(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                  std::uint32_t flag) override;

  // link::ConnectionEvents
  void StateChanged(const link::ConnectionStatus& status) override;
  void UnitLearned(const link::DvrUnit& unit) override;
  void DvrRecording(bool recording) override;
  void PtzAllowed(bool allowed) override;
  void TransferChanged(bool on) override;
  void LiveStartSent(bool allChannels) override;
  void StatusNotice(std::uint8_t status, link::StatusSource source) override;
  void ListArrived(const link::ListArrival& arrival) override;
  void SearchAnswered(link::SearchAnswer answer) override;
  void ListEntryInactive() override;
  void VideoUnavailable() override {}
  void CommandChannelEnded(int /*result*/) override {}

  // link::AvStreamObserver
  bool Minimized() const override { return minimised_.load(); }
  int LiveSpeed() const override { return liveSpeed_.load(); }
  void FrameNote(const char* line) override;
  void PaneTimeText(int channel, const char* timeText) override;

 signals:
  // The session is open (logged on) or over; recording and export follow it.
  void ConnectionChanged(bool connected);
  // The connection's list and search events, on the GUI thread.
  void ListArrivedOnGui(const link::ListArrival& arrival);
  void SearchAnsweredOnGui(link::SearchAnswer answer);

 private:
  template <typename Fn>
  void OnGui(Fn&& fn) {
    QMetaObject::invokeMethod(this, std::forward<Fn>(fn), Qt::QueuedConnection);
  }
  void OnState(const link::ConnectionStatus& status);
  void ShowLoggedOn(const std::string& address);
  void ShowIdle(const link::ConnectionStatus& status);
  void ShowMessage(const link::OperatorMessage& message);
  // The connect toggle's pictures and tooltip.
  void ShowToggle(bool connected);
  void EnableLogonButtons();
  void ClearPanes();
  void ShowPtz(bool shown);
  // Says once per channel and session why a channel shows no picture at all.
  void CheckDecodeTrouble();

  SessionView& window_;
  CDvrClientApp& app_;
  QString user_;
  std::string password_;
  std::atomic<bool> minimised_{false};
  // The Live page's `liveSpeed`, read by the receive thread after every record.
  std::atomic<int> liveSpeed_{link::kMaxLiveSpeed};

  mutable std::mutex liveViewMutex_;
  link::LiveViewState liveView_;

  // Decode figures at the session's start, and the channels already reported.
  std::array<video::DecodeTrouble, video::kMaxChannels> troubleBase_{};
  std::array<bool, video::kMaxChannels> troubleSaid_{};
  QTimer troubleTimer_;


  video::ChannelRenderer& renderer_;
  // Destroyed in reverse: the core joins every thread while the decoder and the gate exist, and
  // stays a whole object while its threads end (the gate asks it on the receive thread).
  LivePictureGate gate_;
  video::FrameDecoder decoder_;
  link::Connection connection_;
};

}  // namespace tessaly::shell
