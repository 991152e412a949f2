// A ConnectionEvents double that records every event as a line of text, so that tests wait for
// and count what the core reported.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "link/connection_events.h"
#include "support/fake_dvr.h"

namespace tessaly::link::testing {

// "connecting", "logged-on", "ending", "idle", ...
const char* StateName(ConnectionState state);
// "none", "connect-failed", "no-logon-reply", ...
const char* ReasonName(EndReason reason);

class RecordingEvents final : public ConnectionEvents {
 public:
  // Waits until the line has been recorded at least `times` times.
  bool WaitFor(const std::string& line, int times = 1, int waitMs = kFakeWaitMs);
  int Count(const std::string& line) const;
  std::vector<std::string> Lines() const;
  void Forget();

  // Lines: "State:connecting:operator", "State:logged-on", "State:streaming",
  // "State:ending:<reason>", "State:idle:<reason>" (":operator" when the program ended it).
  void StateChanged(const ConnectionStatus& status) override;
  void UnitLearned(const DvrUnit& unit) override;  // "Unit:16:3"
  void DvrRecording(bool recording) override;      // "DvrRecording:on"
  void PtzAllowed(bool allowed) override;          // "Ptz:on"
  void TransferChanged(bool on) override;          // "Transfer:on"
  void LiveStartSent(bool allChannels) override;   // "LiveStart:all" / "LiveStart:one"
  void StatusNotice(std::uint8_t status, StatusSource source) override;  // "Status:4:notice"
  void ListArrived(const ListArrival& arrival) override;  // "List:record:20[:chunk][:ready]"
  void SearchAnswered(SearchAnswer answer) override;      // "Search:ok"
  void ListEntryInactive() override { Record("ListInactive"); }
  void VideoUnavailable() override { Record("VideoUnavailable"); }
  void CommandChannelEnded(int result) override;  // "CommandEnded:0"

 private:
  void Record(std::string line);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace tessaly::link::testing
