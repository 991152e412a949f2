// The face of the main window that the views beside live work on (FilePlay, the disk reader,
// remote playback): the shared renderer they draw into, the layout and the view they switch, the
// session they close before they play or drive while it plays, and the window's lines and
// messages.  CMainDlg implements it; such a view needs nothing else of the window.
#pragma once

#include <QString>

class QWidget;

namespace tessaly::video {
class ChannelRenderer;
class SplitLayout;
}  // namespace tessaly::video

namespace tessaly::shell {

class CIconButton;
class FilePlayControl;
class FrameInfoList;
class LiveSpeedSlider;
class MessageRelay;
class PtzControls;
class RecordingControl;
class SessionGlue;
class ViewState;

class ViewHost {
 public:
  virtual ~ViewHost() = default;

  // The window itself: the parent of the view's dialogs and widgets.
  virtual QWidget& Window() = 0;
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
  // Any thread: the list lives as long as the window (its lines may be added from any thread).
  virtual FrameInfoList* FrameList() const = 0;
  virtual MessageRelay& Messages() = 0;
  virtual RecordingControl& Recording() = 0;
  virtual FilePlayControl& FilePlay() = 0;
  virtual PtzControls& Ptz() = 0;
};

}  // namespace tessaly::shell
