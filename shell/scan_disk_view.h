// The face of the main window that the ScanDisk view works on: the panes' renderer (the disk's
// pictures), the disk recorder behind the record button, the view state, the frame-information
// list, the operator's messages, and the DVR session that showing the view ends.  CMainDlg
// implements it; ScanDiskControl needs nothing else of the window.
#pragma once

#include <QString>

namespace tessaly::video {
class ChannelRenderer;
}  // namespace tessaly::video

namespace tessaly::shell {

class FrameInfoList;
class MessageRelay;
class RecordingControl;
class ViewState;

class ScanDiskView {
 public:
  virtual ~ScanDiskView() = default;

  virtual video::ChannelRenderer& Renderer() = 0;
  virtual RecordingControl& Recording() = 0;
  virtual ViewState& View() = 0;
  virtual FrameInfoList* FrameList() const = 0;
  virtual MessageRelay& Messages() = 0;
  // When a DVR session is open: asks the DVR to stop the live stream, then ends the session as
  // the operator's disconnect does.  Nothing otherwise.
  virtual void EndLiveSession() = 0;
};

}  // namespace tessaly::shell
