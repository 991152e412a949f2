// Questions the live-window tests ask of a main window connected to the simulator.
#pragma once

#include <QString>

namespace tessaly::shell {
class CMainDlg;
}

namespace tessaly::gui_test {

// The pane shows a decoded picture of its own (not the blank one) with a time text.
bool ShowsVideo(shell::CMainDlg& w, int pane);
// Panes 0 .. count - 1 all show video.
bool AllPanesShowVideo(shell::CMainDlg& w, int count);
// The window has taken in the logon: its handling ends with the toggle's tooltip, after the
// panes were laid out for the DVR's channel count.
bool LoggedOnWindow(shell::CMainDlg& w);
// Connects the window to a DVR (the simulator) on this machine as `user` without a password,
// the session's pauses (stop, session end) taken out; true when the connect was started.
bool ConnectToLoopback(shell::CMainDlg& w, int cmdPort, int avPort,
                       const QString& user = QStringLiteral("admin"));

}  // namespace tessaly::gui_test
