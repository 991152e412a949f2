// A session observer for programs without a window (the command-line client, fuzz targets): every
// window call is ignored, so a user overrides only what it acts on.
#pragma once

#include <string>
#include <vector>

#include "link/session_observer.h"

namespace tessaly::link {

class HeadlessSessionObserver : public SessionObserver {
 public:
  void ShowMessage(const SessionMessage&) override {}
  void EnableButtons(const std::vector<SessionButton>&, bool) override {}
  void SetWindowTitle(const std::string&) override {}
  void SetConnectToggle(ConnectToggle) override {}
  void RefreshTooltips() override {}
  void SetIndicator(SessionIndicator, bool) override {}
  void SetDiskChoices(const std::vector<SessionMessage>&) override {}
  void LayOutPanes(int) override {}
  void ShowPtzControls(bool) override {}
  void ShowNoPtzChannel() override {}
  void HideOtherViewGroups() override {}
  void ClearPanes() override {}
  void ClearPaneSelection() override {}
  void ResetPaneTitles(int) override {}
  void ClearFrameList() override {}
  void ResetSplitStarts() override {}
  void CloseFilePlay() override {}
  void CloseSearchProgress() override {}
  void ClosePlayBackDialog() override {}
  void StopRemotePlayback() override {}
  void StartConnectionCheck(int) override {}
  void StartReconnectTimer(int) override {}
  void StopReconnectTimer() override {}
  void EnableListControls(ListKind) override {}
  void ListReceived(ListKind) override {}
  void WorkerEnded(int) override {}
  // Without a window the layout shows every channel.
  LiveViewState LiveView() const override { return {}; }
};

}  // namespace tessaly::link
