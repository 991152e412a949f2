// The face of the main window that the connection's events work on: what SessionGlue changes
// when a session starts, logs on and ends (titles, the toggle, the panes, the lamps, the views
// and their control groups, the operator's messages).  CMainDlg implements it; the glue needs
// nothing else of the window.
#pragma once

#include <QString>

#include "video/split_layout.h"

namespace tessaly::shell {

class AviControl;
class CIconButton;
class FilePlayControl;
class FrameInfoList;
class MessageRelay;
class PtzControls;
class RecordingControl;
class ScanDiskControl;
class ViewState;

// Timers of the main window, by their numbers.  The connection check and the periodic
// reconnection run in the connection core, on its own thread.
enum class MainTimer {
  kFrameRate = 0,
  kCloseSearch = 2,
  kClosePlayBack = 3,
};

enum class Indicator { kDvr = 1, kAvi = 2, kLocal = 3 };

class SessionView {
 public:
  virtual ~SessionView() = default;

  virtual void SetTitle(const QString& title) = 0;
  virtual CIconButton* ConnectButton() const = 0;
  virtual CIconButton* ControlButton(const QString& name) const = 0;
  virtual void RefreshTooltips() = 0;
  // Pane titles for the channel count, blank pictures, the frame list emptied, lamps off.
  virtual void ResetPanes(int channelCount) = 0;
  virtual void SelectChannel(int channel) = 0;
  virtual void LayOutForChannelCount(int channelCount, video::Notify notify) = 0;
  virtual void SetIndicator(Indicator led, bool on) = 0;
  virtual void StartTimer(MainTimer timer, int periodMs) = 0;
  // Local recording needs a recording folder.
  virtual bool RecordingAvailable() const = 0;
  virtual FrameInfoList* FrameList() const = 0;
  virtual MessageRelay& Messages() = 0;
  virtual PtzControls& Ptz() = 0;
  virtual FilePlayControl& FilePlay() = 0;
  virtual ScanDiskControl& ScanDisk() = 0;
  virtual RecordingControl& Recording() = 0;
  virtual AviControl& Avi() = 0;
  virtual video::SplitLayout& Layout() = 0;
  virtual ViewState& View() = 0;
};

}  // namespace tessaly::shell
