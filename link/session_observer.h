// What the DVR session does to the main window, and what it asks of it.
//
// The session calls these from the user-interface thread, from its command worker and from the AV
// receive thread (through Disconnect).  The shell's implementation marshals every call onto the
// GUI thread and returns at once: the session never waits for a widget, a dialog or a message box.
#pragma once

#include <string>
#include <vector>

#include "link/command_packet.h"
#include "link/operator_message.h"

namespace tessaly::link {

using SessionMessage = OperatorMessage;

namespace messages {
inline constexpr SessionMessage kConnectSocketFailed{347, "ConnectSocket failed!"};
inline constexpr SessionMessage kBackupInDvr{348, "Network is closed while backup in DVR."};
inline constexpr SessionMessage kLogonFailed{349, "Logon failed!"};
inline constexpr SessionMessage kConnectionFailed{350, "Connection failed!"};
inline constexpr SessionMessage kPtzControlMode{
    351, "DVR is entering PTZ control mode, please try it later."};
inline constexpr SessionMessage kAvConnectFailed{
    352, "Can not connect to the VideoSocket daemon. Try it later on!"};
inline constexpr SessionMessage kNoRecordLists{193, "No Record Lists"};
inline constexpr SessionMessage kNoEventLists{194, "No Event Lists"};
inline constexpr SessionMessage kListInactive{195,
                                              "The list is inactive, please check the list again."};
inline constexpr SessionMessage kSearchOk{196, "search ok."};
inline constexpr SessionMessage kSearchFail{197, "search fail."};
}  // namespace messages

// Disk choice texts (string ids 143 and 144).
inline constexpr SessionMessage kDiskMaster{143, "Master"};
inline constexpr SessionMessage kDiskSlave{144, "Slave"};

// The product title of the window (string 157) and the toggle tooltips (261, 262).
inline constexpr SessionMessage kProductTitle{157, "Tessaly Console"};
inline constexpr SessionMessage kTooltipConnect{261, "Connect to the DVR..."};
inline constexpr SessionMessage kTooltipDisconnect{262, "Disconnect from the DVR"};

enum class SessionButton {
  kSaveAvi,     // "Save as AVI..."
  kSaveStream,  // "Save video stream to PC's HDD"
  kLivePlay,
  kLivePause,
  kSetting,
};

enum class SessionIndicator { kDvr, kAvi, kLocal };

enum class ConnectToggle {
  kIdle,       // idle pictures, tooltip "Connect to the DVR..."
  kConnected,  // connected pictures, tooltip "Disconnect from the DVR"
};

// Window state the live-start choice needs.  Answered at once from any thread (the shell keeps a
// snapshot that the GUI thread updates), never by waiting for the GUI thread.
struct LiveViewState {
  bool singlePane = false;        // the current layout shows one pane
  int selectedChannel = 0;        // 0-based, the pane the operator picked last
  int selectedPictureLayout = 0;  // picture layout code of that pane's last frame
  bool ptzControlsShown = false;  // the 8 PTZ and 16 preset buttons are visible
};

class SessionObserver {
 public:
  virtual ~SessionObserver() = default;

  // A modal box with an OK button; the session does not wait for it.
  virtual void ShowMessage(const SessionMessage& message) = 0;

  virtual void EnableButtons(const std::vector<SessionButton>& buttons, bool enabled) = 0;
  virtual void SetWindowTitle(const std::string& title) = 0;
  virtual void SetConnectToggle(ConnectToggle state) = 0;
  virtual void RefreshTooltips() = 0;
  virtual void SetIndicator(SessionIndicator indicator, bool on) = 0;

  // Fills the main window's time-search disk list and, when it exists, the PlayBack dialog's
  // "HDD" list, in this order ("Master" before "Slave").  Empty: no disks.
  virtual void SetDiskChoices(const std::vector<SessionMessage>& disks) = 0;

  virtual void LayOutPanes(int channelCount) = 0;
  virtual void ShowPtzControls(bool shown) = 0;
  // The PTZ settings button shows the picture for "no PTZ channel".
  virtual void ShowNoPtzChannel() = 0;
  // Hides and disables the control groups of remote playback, ScanDisk and FilePlay.
  virtual void HideOtherViewGroups() = 0;

  // Blanks all 16 panes and redraws them.
  virtual void ClearPanes() = 0;
  virtual void ClearPaneSelection() = 0;
  // Pane titles "CamNo %02d  " (1-based) below channelCount, empty text for the rest.
  virtual void ResetPaneTitles(int channelCount) = 0;
  // Empties the frame-information list.
  virtual void ClearFrameList() = 0;
  // Resets the split buttons' start indices.
  virtual void ResetSplitStarts() = 0;

  // Closes FilePlay when it is the current view, as a second press of its button does.
  virtual void CloseFilePlay() = 0;
  // Timer 2: closes the "DVR is searching data ..." dialog if it is open.
  virtual void CloseSearchProgress() = 0;
  // Timer 3: closes the PlayBack dialog if it is open.
  virtual void ClosePlayBackDialog() = 0;
  // Stops remote playback if it runs.
  virtual void StopRemotePlayback() = 0;

  // Timer 4, the connection check, every periodMs.
  virtual void StartConnectionCheck(int periodMs) = 0;
  // Timer 5, the periodic reconnection; the shell's timer calls Session::ReconnectTick.
  virtual void StartReconnectTimer(int periodMs) = 0;
  virtual void StopReconnectTimer() = 0;

  // Enables the PlayBack dialog's record-list or event-list controls.
  virtual void EnableListControls(ListKind kind) = 0;
  // A list (or a 4-channel chunk of it) has arrived; the PlayBack dialog polls for this.
  virtual void ListReceived(ListKind kind) = 0;

  // The command worker ended with its last read result: 52 after a normal stop, 0 when the DVR
  // closed the connection, -1 on a read error or time-out.
  virtual void WorkerEnded(int result) = 0;

  virtual LiveViewState LiveView() const = 0;
};

}  // namespace tessaly::link
