#include "support/fake_dvr_session.h"

#include <algorithm>
#include <chrono>

namespace tessaly::link::testing {

namespace {

const char* ListName(ListKind kind) {
  return kind == ListKind::kRecord ? "record" : "event";
}

const char* ButtonName(SessionButton button) {
  switch (button) {
    case SessionButton::kSaveAvi:
      return "SaveAvi";
    case SessionButton::kSaveStream:
      return "SaveStream";
    case SessionButton::kLivePlay:
      return "LivePlay";
    case SessionButton::kLivePause:
      return "LivePause";
    case SessionButton::kSetting:
      return "Setting";
  }
  return "?";
}

const char* IndicatorName(SessionIndicator indicator) {
  switch (indicator) {
    case SessionIndicator::kDvr:
      return "DVR";
    case SessionIndicator::kAvi:
      return "AVI";
    case SessionIndicator::kLocal:
      return "Local";
  }
  return "?";
}

}  // namespace

void RecordingObserver::Record(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

bool RecordingObserver::WaitFor(const std::string& line, int times, int waitMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&] { return std::count(lines_.begin(), lines_.end(), line) >= times; });
}

int RecordingObserver::Count(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

std::vector<std::string> RecordingObserver::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void RecordingObserver::Forget() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void RecordingObserver::SetLiveView(const LiveViewState& view) {
  std::lock_guard lock(mutex_);
  view_ = view;
}

LiveViewState RecordingObserver::LiveView() const {
  std::lock_guard lock(mutex_);
  return view_;
}

void RecordingObserver::ShowMessage(const SessionMessage& message) {
  Record("Message:" + std::to_string(message.stringId) + ":" + message.text);
}

void RecordingObserver::EnableButtons(const std::vector<SessionButton>& buttons, bool enabled) {
  std::string line = enabled ? "Enable:" : "Disable:";
  for (const SessionButton button : buttons) line += std::string(ButtonName(button)) + ",";
  Record(line);
}

void RecordingObserver::SetWindowTitle(const std::string& title) {
  Record("Title:" + title);
}

void RecordingObserver::SetConnectToggle(ConnectToggle state) {
  Record(state == ConnectToggle::kIdle ? "Toggle:idle" : "Toggle:connected");
}

void RecordingObserver::SetIndicator(SessionIndicator indicator, bool on) {
  Record(std::string("Indicator:") + IndicatorName(indicator) + (on ? ":on" : ":off"));
}

void RecordingObserver::SetDiskChoices(const std::vector<SessionMessage>& disks) {
  std::string line = "Disks:";
  for (const SessionMessage& disk : disks) line += std::string(disk.text) + ",";
  Record(line);
}

void RecordingObserver::LayOutPanes(int channelCount) {
  Record("Layout:" + std::to_string(channelCount));
}

void RecordingObserver::ShowPtzControls(bool shown) {
  Record(shown ? "Ptz:shown" : "Ptz:hidden");
}

void RecordingObserver::ResetPaneTitles(int channelCount) {
  Record("PaneTitles:" + std::to_string(channelCount));
}

void RecordingObserver::StartConnectionCheck(int periodMs) {
  Record("ConnectionCheck:" + std::to_string(periodMs));
}

void RecordingObserver::StartReconnectTimer(int periodMs) {
  Record("StartReconnect:" + std::to_string(periodMs));
}

void RecordingObserver::EnableListControls(ListKind kind) {
  Record(std::string("EnableList:") + ListName(kind));
}

void RecordingObserver::ListReceived(ListKind kind) {
  Record(std::string("ListReceived:") + ListName(kind));
}

void RecordingObserver::WorkerEnded(int result) {
  Record("WorkerEnded:" + std::to_string(result));
}

void FakeAv::HoldStart() {
  std::lock_guard lock(holdMutex_);
  held_ = true;
}

void FakeAv::ReleaseStart() {
  {
    std::lock_guard lock(holdMutex_);
    held_ = false;
  }
  holdChanged_.notify_all();
}

AvControl::StartResult FakeAv::Start(const std::string& /*host*/, std::uint16_t /*avPort*/) {
  ++starts;
  std::unique_lock lock(holdMutex_);
  if (held_) {
    ++heldStarts;
    holdChanged_.wait_for(lock, std::chrono::milliseconds(kFakeWaitMs), [&] { return !held_; });
    --heldStarts;
  }
  return startResult.load();
}

}  // namespace tessaly::link::testing
