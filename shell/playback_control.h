// PlaybackControl: the remote playback view of the main window.  The PlayBack button opens the
// PlayBack dialog; its outcome enters the view (the remote transport shown, `viewMode` 1), sends
// a time search and follows it with the search progress dialog, or goes back to live video.
// The connection's list and search events reach the dialogs through here.  GUI thread only.
#pragma once

#include <QObject>

#include "link/command_packet.h"
#include "link/connection_events.h"
#include "shell/playback_dlg.h"
#include "shell/search_progress_dlg.h"
#include "shell/time_search_group.h"

namespace tessaly::shell {

class ViewHost;
class RemoteSpeedControl;

class PlaybackControl final : public QObject {
  Q_OBJECT

 public:
  // The transport's buttons and indicator belong to `remote`; the window outlives this object.
  PlaybackControl(ViewHost& window, RemoteSpeedControl& remote, QObject* parent);

  // The PlayBack button: while connected, leaves the current view and opens the dialog.
  void Open();
  // Enters or leaves the remote playback view (the transport and the time search shown or
  // hidden).
  void EnterView();
  void LeaveView();
  bool InView() const { return inView_; }
  // The remote-playback flag: an entry or a search is playing and not paused.
  bool RemotePlaying() const;

  // Timers 3 and 2 of the main window: close the dialogs if they are shown (timer 3 also stops a
  // playback that runs: the DVR went into PTZ control mode).
  void CloseDialog();
  void CloseSearchProgress();

  // The transport sits in the control row from `left` at height `top`; the time search in the
  // row under it.
  void Place(int left, int top);
  void PlaceTimeSearch(int left, int top, int width);
  void RefreshTexts();

  CPlayBackDlg& Dialog() { return *dialog_; }
  CSearchProgressDlg& Progress() { return *progress_; }
  TimeSearchGroup& TimeSearch() { return *timeSearch_; }
  const link::PlaybackSelection& Selection() const { return selection_; }
  // The main window's own time search keeps the entry of the dialog's last search.
  link::PlaybackSelection& Selection() { return selection_; }

 private:
  void DialogFinished();
  void SearchEnded(CSearchProgressDlg::Outcome outcome);
  void OnConnectionChanged(bool connected);
  void OnSearchAnswered(link::SearchAnswer answer);
  // The transport's Pause, as if pressed.
  void StopPlayback();

  ViewHost& window_;
  RemoteSpeedControl& remote_;
  CPlayBackDlg* dialog_ = nullptr;
  CSearchProgressDlg* progress_ = nullptr;
  TimeSearchGroup* timeSearch_ = nullptr;
  link::PlaybackSelection selection_;
  bool inView_ = false;
  // Set when an entry or a search started playing; the transport's Pause clears it.
  bool started_ = false;
};

}  // namespace tessaly::shell
