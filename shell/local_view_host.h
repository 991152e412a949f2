// The face of the main window that the local views work on (FilePlay now, the disk reader
// alike): the shared renderer they draw into, the layout and the view they switch, the session
// they close before they play, and the window's lines and messages.  CMainDlg implements it; a
// local view needs nothing else of the window.
#pragma once

#include <QString>

namespace tessaly::video {
class ChannelRenderer;
class SplitLayout;
}  // namespace tessaly::video

namespace tessaly::shell {

class CIconButton;
class FrameInfoList;
class LiveSpeedSlider;
class MessageRelay;
class RecordingControl;
class SessionGlue;
class ViewState;

class LocalViewHost {
 public:
  virtual ~LocalViewHost() = default;

  virtual video::ChannelRenderer& Renderer() = 0;
  virtual video::SplitLayout& Layout() = 0;
  virtual ViewState& View() = 0;
  // The channel count the configuration holds.
  virtual int ChannelCount() const = 0;
  // The DVR session, closed before pictures from elsewhere take the panes.
  virtual SessionGlue& Glue() = 0;
  virtual CIconButton* ControlButton(const QString& name) const = 0;
  // The Live page's speed, hidden while a local view paces the pictures itself.
  virtual LiveSpeedSlider& LiveSpeed() = 0;
  virtual FrameInfoList* FrameList() const = 0;
  virtual MessageRelay& Messages() = 0;
  virtual RecordingControl& Recording() = 0;
};

}  // namespace tessaly::shell
