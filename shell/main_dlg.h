// The main window: a composition root.  It creates the panes, the controls and the parts that
// route them (split bar, session glue, recording, views) and wires them together; the work is
// done by those parts.
#pragma once

#include <QBasicTimer>
#include <QLabel>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "shell/frame_info_list.h"
#include "shell/message_relay.h"
#include "shell/pane_repaint.h"
#include "shell/view_host.h"
#include "shell/session_view.h"
#include "shell/split_bar.h"
#include "shell/video_pane.h"
#include "shell/window_chrome.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::shell {

class AviControl;
class CDvrClientApp;
class CSettingsDlg;
class FilePlayControl;
class LiveSpeedSlider;
class RemoteSpeedControl;
class PaneMenu;
class PlaybackControl;
class PtzControls;
class RecordingControl;
class ScanDiskControl;
class SessionGlue;
class ViewState;

inline constexpr int kFrameRatePeriodMs = 1000;
// The normal exit waits this long after disconnecting before the process ends.
inline constexpr int kExitDelayMs = 1000;

class CMainDlg : public QWidget, public SessionView, public ViewHost {
  Q_OBJECT

 public:
  explicit CMainDlg(CDvrClientApp& app);
  ~CMainDlg() override;

  // The window's initialisation: single-instance guard, controls, panes, initial layout, screen
  // check, placement, timer 0.  Returns an exit code when the program must end instead.
  std::optional<int> Initialise();

  // The connect/disconnect toggle: while idle the connect sequence (settings dialog, then the
  // session), while connected the operator disconnect.
  void ToggleConnection();
  // The command-line shortcut: fills the settings dialog and confirms it without showing it,
  // then connects.  1 when a connection attempt started.
  int ConnectWith(const QString& host, std::optional<std::uint16_t> avPort,
                  std::optional<std::uint16_t> cmdPort, const QString& user,
                  const QString& password);
  CSettingsDlg& Settings() { return *settings_; }
  PaneMenu& PaneMenus() { return *paneMenu_; }

  // Normal exit (Exit button, Escape, closing the window): disconnect, wait, end with code 0.
  void Exit();
  // What ends the process after the disconnect; by default the event loop ends with code 0
  // kExitDelayMs later.  Tests record the call instead.
  void SetExitHandler(std::function<void(int delayMs)> handler) {
    exitHandler_ = std::move(handler);
  }
  bool Exiting() const { return exiting_; }

  void SetIndicator(Indicator led, bool on) override;
  void AllIndicatorsOff();
  // Operator disconnect's window reset: titles, pictures, list, indicators.
  void ResetPanes(int channelCount) override;
  void LayOutForChannelCount(int channelCount, video::Notify notify) override;

  // Parts and controls, for the parts that route them and for tests.
  VideoPane* Pane(int index) const { return panes_[static_cast<std::size_t>(index)]; }
  QWidget& Window() override { return *this; }
  video::ChannelRenderer& Renderer() override { return *renderer_; }
  video::SplitLayout& Layout() override { return *layout_; }
  SplitBar& Splits() { return *splitBar_; }
  CLedButton* Led(Indicator led) const;
  CIconButton* ConnectButton() const override { return connect_; }
  CIconButton* ControlButton(const QString& name) const override;
  FrameInfoList* FrameList() const override { return frameList_; }
  QLabel* FrameRateLabel() const { return frameRate_; }
  MessageRelay& Messages() override { return *messages_; }
  bool IsTimerActive(MainTimer timer) const;
  void StartTimer(MainTimer timer, int periodMs) override;
  void StopTimer(MainTimer timer);
  int ChannelCount() const override;
  int SelectedChannel() const { return selectedChannel_; }
  SessionGlue& Glue() override { return *glue_; }
  RecordingControl& Recording() override { return *recording_; }
  FilePlayControl& FilePlay() override { return *filePlay_; }
  ScanDiskControl& ScanDisk() override { return *scanDisk_; }
  LiveSpeedSlider& LiveSpeed() override { return *liveSpeed_; }
  RemoteSpeedControl& RemoteSpeed() { return *remote_; }
  PlaybackControl& Playback() { return *playback_; }
  PtzControls& Ptz() override { return *ptz_; }
  AviControl& Avi() override { return *avi_; }
  // Local recording needs a recording folder.
  bool RecordingAvailable() const override;
  void RefreshTooltips() override;
  void SetTitle(const QString& title) override;
  void SelectChannel(int channel) override;
  bool SessionClosed() const;
  // The view shown (`viewMode`); its one owner.
  ViewState& View() override { return *view_; }

 signals:
  void ExitRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CIconButton* MakeButton(const QString& name, const QString& icon, int tooltipId);
  void BuildControls();
  void PlaceControls();
  void PositionPanes();
  // The video area in a left-to-right window (client coordinates).
  QRect VideoArea() const;
  void OnSplitPressed(int layout);
  void OnPaneClicked(int pane);
  void OnPaneDoubleClicked(int pane);
  void OnFrameRateTick();
  void ShowAbout();
  void DrawPane(int pane, QPainter& painter, const QRect& rect);
  void PublishLiveView();
  void ConnectFromCommandLine();
  int ConnectConfirmed();
  void ApplySkin();
  video::LinkFlags Link() const;
  QBasicTimer* Timer(MainTimer timer);
  const QBasicTimer* Timer(MainTimer timer) const;

  CDvrClientApp& app_;
  PaneRepaint repaint_;
  std::unique_ptr<video::ChannelRenderer> renderer_;
  SessionGlue* glue_ = nullptr;
  std::unique_ptr<ViewState> view_;
  RecordingControl* recording_ = nullptr;
  FilePlayControl* filePlay_ = nullptr;
  ScanDiskControl* scanDisk_ = nullptr;
  LiveSpeedSlider* liveSpeed_ = nullptr;
  RemoteSpeedControl* remote_ = nullptr;
  PlaybackControl* playback_ = nullptr;
  PtzControls* ptz_ = nullptr;
  AviControl* avi_ = nullptr;
  CSettingsDlg* settings_ = nullptr;
  PaneMenu* paneMenu_ = nullptr;
  std::unique_ptr<video::SplitLayout> layout_;
  std::array<VideoPane*, video::kPaneCount> panes_{};
  SplitBar* splitBar_ = nullptr;
  MessageRelay* messages_ = nullptr;
  CIconButton* connect_ = nullptr;
  std::vector<CIconButton*> rightColumn_;
  std::vector<CIconButton*> windowButtons_;
  std::vector<CIconButton*> viewButtons_;
  std::array<CLedButton*, 3> leds_{};
  FrameInfoList* frameList_ = nullptr;
  QLabel* frameRate_ = nullptr;
  QLabel* status_ = nullptr;
  WindowDrag drag_{this};
  std::array<QBasicTimer, 4> timers_{};
  // `selectedChannel`: the channel a one-channel live start asks for (last Div. 1 page or
  // enlarged pane).
  int selectedChannel_ = 0;
  bool exiting_ = false;
  std::function<void(int delayMs)> exitHandler_;
};

}  // namespace tessaly::shell
