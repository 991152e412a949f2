// Test doubles around the session: an observer that records every window call as a line of text,
// and an AV side that only counts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/av_control.h"
#include "link/session_observer.h"
#include "support/fake_dvr.h"

namespace tessaly::link::testing {

class RecordingObserver final : public SessionObserver {
 public:
  // Waits until the line has been recorded at least `times` times.
  bool WaitFor(const std::string& line, int times = 1, int waitMs = kFakeWaitMs);
  int Count(const std::string& line) const;
  std::vector<std::string> Lines() const;
  void Forget();
  void SetLiveView(const LiveViewState& view);

  void ShowMessage(const SessionMessage& message) override;
  void EnableButtons(const std::vector<SessionButton>& buttons, bool enabled) override;
  void SetWindowTitle(const std::string& title) override;
  void SetConnectToggle(ConnectToggle state) override;
  void RefreshTooltips() override { Record("RefreshTooltips"); }
  void SetIndicator(SessionIndicator indicator, bool on) override;
  void SetDiskChoices(const std::vector<SessionMessage>& disks) override;
  void LayOutPanes(int channelCount) override;
  void ShowPtzControls(bool shown) override;
  void ShowNoPtzChannel() override { Record("NoPtzChannel"); }
  void HideOtherViewGroups() override { Record("HideOtherViews"); }
  void ClearPanes() override { Record("ClearPanes"); }
  void ClearPaneSelection() override { Record("ClearSelection"); }
  void ResetPaneTitles(int channelCount) override;
  void ClearFrameList() override { Record("ClearFrameList"); }
  void ResetSplitStarts() override { Record("ResetSplitStarts"); }
  void CloseFilePlay() override { Record("CloseFilePlay"); }
  void CloseSearchProgress() override { Record("CloseSearchProgress"); }
  void ClosePlayBackDialog() override { Record("ClosePlayBack"); }
  void StopRemotePlayback() override { Record("StopRemotePlayback"); }
  void StartConnectionCheck(int periodMs) override;
  void StartReconnectTimer(int periodMs) override;
  void StopReconnectTimer() override { Record("StopReconnect"); }
  void EnableListControls(ListKind kind) override;
  void ListReceived(ListKind kind) override;
  void WorkerEnded(int result) override;
  LiveViewState LiveView() const override;

 private:
  void Record(std::string line);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  LiveViewState view_;
};

class FakeAv final : public AvControl {
 public:
  // While held, Start waits (bounded) as towards an AV port that does not answer yet.
  void HoldStart();
  void ReleaseStart();

  StartResult Start(const std::string& host, std::uint16_t avPort) override;
  void Stop() override { ++stops; }
  void SetTransferOn(bool on) override { transferOn = on; }
  bool TransferOn() const override { return transferOn.load(); }

  std::atomic<StartResult> startResult{StartResult::kStarted};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  std::atomic<bool> transferOn{false};
  // Starts that are waiting in HoldStart.
  std::atomic<int> heldStarts{0};

 private:
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  bool held_ = false;
};

}  // namespace tessaly::link::testing
