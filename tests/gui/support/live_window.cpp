#include "support/live_window.h"

#include "shell/controls/icon_button.h"
#include "shell/main_dlg.h"
#include "link/connection.h"
#include "shell/session_glue.h"

#include <cstdint>

namespace tessaly::gui_test {

bool ShowsVideo(shell::CMainDlg& w, int pane) {
  const auto snapshot = w.Renderer().Snapshot(pane);
  return snapshot.picture.IsValid() &&
         !snapshot.picture.SharesPixelsWith(w.Renderer().BlankPicture()) &&
         !snapshot.timeText.empty();
}

bool AllPanesShowVideo(shell::CMainDlg& w, int count) {
  for (int pane = 0; pane < count; ++pane) {
    if (!ShowsVideo(w, pane)) return false;
  }
  return true;
}

bool LoggedOnWindow(shell::CMainDlg& w) {
  return w.Glue().Session().LoggedOn() &&
         w.ConnectButton()->toolTip() == QStringLiteral("Disconnect from the DVR");
}

bool ConnectToLoopback(shell::CMainDlg& w, int cmdPort, int avPort, const QString& user) {
  link::SessionTiming timing;
  timing.sleep = [](int) {};
  w.Glue().SetTiming(timing);
  return w.ConnectWith(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(avPort),
                       static_cast<std::uint16_t>(cmdPort), user, QString()) == 1;
}

}  // namespace tessaly::gui_test
