// What a tessaly-cli verb that talks to a DVR hears from the connection core: RunEvents collects
// the run's outcome (the first failure decides the exit code), RunWatch turns the core's events
// into it and hands the list and search answers to the waits of the verbs that ask for them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "exit_codes.h"
#include "link/connection_events.h"
#include "media/list_fetch.h"
#include "media/playback_start.h"
#include "video/frame_decoder.h"

namespace tessaly::cli {

// What happened to the run, collected from the core's and the recorder's threads.
class RunEvents {
 public:
  // The first failure decides the exit code and its message; true when this one did.
  bool Fail(ExitCode exitCode, const std::string& message) {
    bool first = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      first = exitCode_ == kExitDone;
      if (first) {
        exitCode_ = exitCode;
        message_ = message;
      }
    }
    changed_.notify_all();
    return first;
  }
  // Fails with the code's own message, printed when it decided the run.
  void FailSaying(ExitCode exitCode) {
    if (Fail(exitCode, ExitCodeMessage(exitCode))) {
      std::fprintf(stderr, "%s\n", ExitCodeMessage(exitCode));
    }
  }
  void Note() { changed_.notify_all(); }
  ExitCode Code() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return exitCode_;
  }
  std::string Message() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return message_;
  }
  void WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return exitCode_ != kExitDone; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ExitCode exitCode_ = kExitDone;
  std::string message_;
};

// The core's events, turned into the run's outcome: each way a session fails or ends has its
// own exit code and one line on standard error; the logon tells the unit.
class RunWatch final : public link::IgnoredConnectionEvents {
 public:
  // `decoder` (may be null) learns the unit's channel count; `oneChannel` (0: all) is checked
  // against it.
  RunWatch(RunEvents& events, video::FrameDecoder* decoder, int oneChannel)
      : events_(events), decoder_(decoder), oneChannel_(oneChannel) {}
  // Where list and search answers go (both may be null); set before the connect.
  void SetWaits(media::ListWait* lists, media::PlaybackWait* answers) {
    lists_ = lists;
    answers_ = answers;
  }
  void ListArrived(const link::ListArrival& arrival) override {
    if (lists_ != nullptr) lists_->Arrived(arrival);
  }
  void SearchAnswered(link::SearchAnswer answer) override {
    if (answers_ != nullptr) answers_->Answered(answer);
  }
  // Only a run that asked to play an entry hears this; the DVR plays nothing then.
  void ListEntryInactive() override {
    if (answers_ != nullptr) answers_->EntryInactive();
    if (!stopping_.load()) events_.FailSaying(kExitEntryInactive);
  }

  void StopReporting() { stopping_.store(true); }
  int ChannelCount() const { return channelCount_.load(); }
  int Disks() const { return disks_.load(); }
  bool LoggedOn() const { return loggedOn_.load(); }

  void StateChanged(const link::ConnectionStatus& status) override {
    if (status.state != link::ConnectionState::kIdle || stopping_.load()) return;
    // A re-logon after a session-close notice that cannot connect ends the session quietly.
    if (status.attempt == link::Attempt::kRelogon) {
      events_.FailSaying(kExitEndedEarly);
      return;
    }
    switch (status.reason) {
      case link::EndReason::kConnectFailed:
        events_.FailSaying(kExitConnectFailed);
        break;
      case link::EndReason::kLogonRefused:
        events_.FailSaying(kExitLogonRefused);
        break;
      case link::EndReason::kDvrBackingUp:
        events_.FailSaying(kExitBackup);
        break;
      case link::EndReason::kAvFailed:
        events_.FailSaying(kExitAvFailed);
        break;
      case link::EndReason::kNoLogonReply:
        events_.FailSaying(kExitNoLogonReply);
        break;
      case link::EndReason::kSilence:
        events_.FailSaying(kExitAvSilence);
        break;
      case link::EndReason::kNone:
      case link::EndReason::kClosedByDvr:
      case link::EndReason::kProbeFailed:
      case link::EndReason::kReconnectGaveUp:
        events_.FailSaying(kExitEndedEarly);
        break;
    }
  }
  void UnitLearned(const link::DvrUnit& unit) override {
    if (decoder_ != nullptr) decoder_->SetChannelCount(unit.channelCount);
    channelCount_.store(unit.channelCount);
    disks_.store(unit.dvrDisks);
    loggedOn_.store(true);
    // Only the logon tells how many channels the unit has; a channel beyond them would leave
    // the run waiting for records the DVR never sends.
    if (oneChannel_ > unit.channelCount && !stopping_.load()) {
      char text[96];
      std::snprintf(text, sizeof text, "--one-channel %d: the DVR has %d channels.", oneChannel_,
                    unit.channelCount);
      if (events_.Fail(kExitUsage, text)) std::fprintf(stderr, "%s\n", text);
    }
    events_.Note();
  }
  // In a window an AV side that cannot even be prepared (no socket, an address that does not
  // resolve) shows black panes; here the run would wait for records that never come.
  void VideoUnavailable() override {
    if (!stopping_.load()) events_.FailSaying(kExitAvFailed);
  }
  // The DVR closed the command connection (0), or it failed after the logon (-1): the session
  // can neither be steered nor closed properly any more.
  void CommandChannelEnded(int result) override {
    if (stopping_.load()) return;
    events_.FailSaying(result == 0 ? kExitCommandClosed : kExitEndedEarly);
  }

 private:
  RunEvents& events_;
  video::FrameDecoder* decoder_ = nullptr;
  const int oneChannel_;
  media::ListWait* lists_ = nullptr;
  media::PlaybackWait* answers_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> loggedOn_{false};
  std::atomic<int> channelCount_{0};
  std::atomic<int> disks_{-1};
};

}  // namespace tessaly::cli
