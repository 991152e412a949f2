#include "support/recording_events.h"

#include <algorithm>
#include <chrono>

namespace tessaly::link::testing {

const char* StateName(ConnectionState state) {
  switch (state) {
    case ConnectionState::kIdle:
      return "idle";
    case ConnectionState::kConnecting:
      return "connecting";
    case ConnectionState::kLoggedOn:
      return "logged-on";
    case ConnectionState::kStreaming:
      return "streaming";
    case ConnectionState::kEnding:
      return "ending";
  }
  return "?";
}

const char* ReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::kNone:
      return "none";
    case EndReason::kConnectFailed:
      return "connect-failed";
    case EndReason::kNoLogonReply:
      return "no-logon-reply";
    case EndReason::kLogonRefused:
      return "logon-refused";
    case EndReason::kDvrBackingUp:
      return "backing-up";
    case EndReason::kAvFailed:
      return "av-failed";
    case EndReason::kClosedByDvr:
      return "closed-by-dvr";
    case EndReason::kSilence:
      return "silence";
    case EndReason::kProbeFailed:
      return "probe-failed";
    case EndReason::kReconnectGaveUp:
      return "reconnect-gave-up";
  }
  return "?";
}

void RecordingEvents::Record(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

bool RecordingEvents::WaitFor(const std::string& line, int times, int waitMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&] { return std::count(lines_.begin(), lines_.end(), line) >= times; });
}

int RecordingEvents::Count(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

std::vector<std::string> RecordingEvents::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void RecordingEvents::Forget() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void RecordingEvents::StateChanged(const ConnectionStatus& status) {
  std::string line = std::string("State:") + StateName(status.state);
  switch (status.state) {
    case ConnectionState::kConnecting:
      line += status.attempt == Attempt::kOperator  ? ":operator"
              : status.attempt == Attempt::kRelogon ? ":relogon"
                                                    : ":reconnect";
      break;
    case ConnectionState::kEnding:
      line += std::string(":") + ReasonName(status.reason);
      break;
    case ConnectionState::kIdle:
      line += std::string(":") + ReasonName(status.reason);
      if (status.byOperator) line += ":operator";
      break;
    default:
      break;
  }
  Record(std::move(line));
}

void RecordingEvents::UnitLearned(const DvrUnit& unit) {
  Record("Unit:" + std::to_string(unit.channelCount) + ":" + std::to_string(unit.dvrDisks));
}

void RecordingEvents::DvrRecording(bool recording) {
  Record(recording ? "DvrRecording:on" : "DvrRecording:off");
}

void RecordingEvents::PtzAllowed(bool allowed) {
  Record(allowed ? "Ptz:on" : "Ptz:off");
}

void RecordingEvents::TransferChanged(bool on) {
  Record(on ? "Transfer:on" : "Transfer:off");
}

void RecordingEvents::LiveStartSent(bool allChannels) {
  Record(allChannels ? "LiveStart:all" : "LiveStart:one");
}

void RecordingEvents::StatusNotice(std::uint8_t status, StatusSource source) {
  Record("Status:" + std::to_string(status) +
         (source == StatusSource::kNotice ? ":notice" : ":start"));
}

void RecordingEvents::ListArrived(const ListArrival& arrival) {
  std::string line = std::string("List:") +
                     (arrival.kind == ListKind::kRecord ? "record:" : "event:") +
                     std::to_string(arrival.count);
  if (arrival.chunk) line += ":chunk";
  if (arrival.controlsReady) line += ":ready";
  Record(std::move(line));
}

void RecordingEvents::SearchAnswered(SearchAnswer answer) {
  Record(answer == SearchAnswer::kOk     ? "Search:ok"
         : answer == SearchAnswer::kFail ? "Search:fail"
                                         : "Search:stopped");
}

void RecordingEvents::CommandChannelEnded(int result) {
  Record("CommandEnded:" + std::to_string(result));
}

}  // namespace tessaly::link::testing
