#include "live_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "channel_counter.h"
#include "json_text.h"
#include "link/connection.h"
#include "media/local_recorder.h"
#include "media/record_queue.h"
#include "video/frame_decoder.h"

namespace tessaly::cli {

namespace {

// Set by the signal handler; the main loop looks at it between bounded waits.
std::atomic<bool> stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) {
  stopSignal.store(true);
}

class SignalGuard {
 public:
  SignalGuard() {
    stopSignal.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// What happened to the run, collected from the core's and the recorder's threads.
class RunEvents {
 public:
  // The first failure decides the exit code; true when this one did.
  bool Fail(int exitCode) {
    bool first = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      first = exitCode_ == 0;
      if (first) exitCode_ = exitCode;
    }
    changed_.notify_all();
    return first;
  }
  void Note() { changed_.notify_all(); }
  int ExitCode() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return exitCode_;
  }
  void WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return exitCode_ != 0; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int exitCode_ = 0;
};

// The core's events, turned into the run's outcome: a failure ends the run with its own exit
// code and one line on standard error; the logon tells the unit's channel count.
class RunWatch final : public link::IgnoredConnectionEvents {
 public:
  RunWatch(RunEvents& events, video::FrameDecoder& decoder, int oneChannel)
      : events_(events), decoder_(decoder), oneChannel_(oneChannel) {}

  void StopReporting() { stopping_.store(true); }
  int ChannelCount() const { return channelCount_.load(); }
  int Disks() const { return disks_.load(); }
  bool LoggedOn() const { return loggedOn_.load(); }

  void StateChanged(const link::ConnectionStatus& status) override {
    if (status.state != link::ConnectionState::kIdle || stopping_.load()) return;
    // A re-logon after a session-close notice that cannot connect ends the session quietly.
    if (status.attempt == link::Attempt::kRelogon) {
      Fail(kExitEndedEarly, "The session with the DVR ended before the stop condition.");
      return;
    }
    switch (status.reason) {
      case link::EndReason::kConnectFailed:
        Fail(kExitConnectFailed, link::messages::kConnectSocketFailed.text);
        break;
      case link::EndReason::kLogonRefused:
        Fail(kExitLogonRefused, link::messages::kLogonFailed.text);
        break;
      case link::EndReason::kDvrBackingUp:
        Fail(kExitBackup, link::messages::kBackupInDvr.text);
        break;
      case link::EndReason::kAvFailed:
        Fail(kExitAvFailed, link::messages::kAvConnectFailed.text);
        break;
      case link::EndReason::kNoLogonReply:
        Fail(kExitNoLogonReply, "The DVR did not answer the logon.");
        break;
      case link::EndReason::kSilence:
        Fail(kExitAvSilence, "The DVR sent nothing on the AV connection within the limit.");
        break;
      case link::EndReason::kNone:
      case link::EndReason::kClosedByDvr:
      case link::EndReason::kProbeFailed:
      case link::EndReason::kReconnectGaveUp:
        Fail(kExitEndedEarly, "The session with the DVR ended before the stop condition.");
        break;
    }
  }
  void UnitLearned(const link::DvrUnit& unit) override {
    decoder_.SetChannelCount(unit.channelCount);
    channelCount_.store(unit.channelCount);
    disks_.store(unit.dvrDisks);
    loggedOn_.store(true);
    // Only the logon tells how many channels the unit has; a channel beyond them would leave
    // the run waiting for records the DVR never sends.
    if (oneChannel_ > unit.channelCount && !stopping_.load()) {
      std::fprintf(stderr, "--one-channel %d: the DVR has %d channels.\n", oneChannel_,
                   unit.channelCount);
      events_.Fail(kExitUsage);
    }
    events_.Note();
  }
  // In a window an AV side that cannot even be prepared shows black panes; here the run would
  // wait for records that never come.
  void VideoUnavailable() override {
    if (!stopping_.load()) Fail(kExitAvFailed, link::messages::kAvConnectFailed.text);
  }
  // The session could neither be steered nor closed properly any more.
  void CommandChannelEnded(int result) override {
    if (stopping_.load()) return;
    if (result == 0) {
      Fail(kExitCommandClosed, "The DVR closed the command connection.");
    } else {
      Fail(kExitEndedEarly, "The session with the DVR ended before the stop condition.");
    }
  }

 private:
  void Fail(int exitCode, const char* text) {
    if (events_.Fail(exitCode)) std::fprintf(stderr, "%s\n", text);
  }

  RunEvents& events_;
  video::FrameDecoder& decoder_;
  const int oneChannel_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> loggedOn_{false};
  std::atomic<int> channelCount_{0};
  std::atomic<int> disks_{-1};
};

class RecorderReport final : public media::RecorderObserver {
 public:
  explicit RecorderReport(RunEvents& events) : events_(events) {}
  // At the start: the folder or the file cannot be made.  At the stop: closing lost data.
  void ShowMessage(const media::RecorderMessage& message) override {
    std::fprintf(stderr, "%s\n", message.text);
    failed_.store(true);
  }
  void RecordingStopped(const media::RecorderMessage& message) override {
    std::fprintf(stderr, "%s\n", message.text);
    failed_.store(true);
    events_.Fail(kExitEndedEarly);
  }
  bool Failed() const { return failed_.load(); }

 private:
  RunEvents& events_;
  std::atomic<bool> failed_{false};
};

void Wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

// The first line of the file, without its line end.  False when the file cannot be read or its
// first line is longer than any password (a file named by mistake, a device that never ends a
// line), so that nothing unbounded is read.  A pipe works: --password-file /dev/stdin.
bool ReadPasswordFile(const std::string& path, std::string* password) {
  constexpr std::size_t kMaxLineBytes = 256;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
    if (line.size() == kMaxLineBytes) {
      Wipe(line);
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  if (in.bad()) {
    Wipe(line);
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *password = std::move(line);
  return true;
}

void RemoveIfEmpty(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    ::unlink(path.c_str());
  }
}

void PrintReport(const LiveOptions& options, int channelCount, int disks,
                 const ChannelCounter::Counts& counts, std::int64_t decodedTotal,
                 const std::vector<std::string>& recordFiles) {
  if (options.json) {
    JsonArray channels;
    for (std::size_t ch = 0; ch < counts.size(); ++ch) {
      const ChannelCounts& c = counts[ch];
      if (c.received == 0 && c.decoded == 0) continue;
      channels.Add(JsonObject()
                       .Add("channel", static_cast<int>(ch) + 1)
                       .Add("received", c.received)
                       .Add("decoded", c.decoded)
                       .Add("dropped", c.dropped)
                       .Add("lastTime", c.lastTimeText)
                       .Add("width", c.width)
                       .Add("height", c.height));
    }
    JsonObject report;
    report.Add("channels", channelCount).Add("disks", disks).Add("decoded", decodedTotal);
    report.AddRaw("perChannel", channels.Text());
    if (!options.recordDir.empty()) {
      JsonArray files;
      for (const std::string& file : recordFiles) files.Add(file);
      report.AddRaw("recordFiles", files.Text());
    }
    std::printf("%s\n", report.Text().c_str());
    return;
  }
  std::printf("DVR channels: %d\n", channelCount);
  std::printf("DVR disks: %d\n", disks);
  std::printf("Decoded records: %lld\n", static_cast<long long>(decodedTotal));
  std::printf("Channel  Received   Decoded   Dropped  Last time            Picture\n");
  for (std::size_t ch = 0; ch < counts.size(); ++ch) {
    const ChannelCounts& c = counts[ch];
    if (c.received == 0 && c.decoded == 0) continue;
    std::printf("     %02d  %8lld  %8lld  %8lld  %-19s  %dx%d\n", static_cast<int>(ch) + 1,
                static_cast<long long>(c.received), static_cast<long long>(c.decoded),
                static_cast<long long>(c.dropped), c.lastTimeText.c_str(), c.width, c.height);
  }
  for (const std::string& file : recordFiles) std::printf("Recorded to: %s\n", file.c_str());
}

}  // namespace

int RunLive(const LiveOptions& options) {
  link::SessionSettings settings;
  settings.address = options.host;
  settings.cmdPort = options.cmdPort;
  settings.avPort = options.avPort;
  settings.userIsAdmin = options.userIsAdmin;
  settings.oneChannelTransfer = options.oneChannel > 0;
  if (!options.passwordFile.empty()) {
    if (!ReadPasswordFile(options.passwordFile, &settings.password)) {
      std::fprintf(stderr, "Can not read the password file.\n");
      return kExitUsage;
    }
  } else if (const char* env = std::getenv("TESSALY_PASSWORD")) {
    settings.password = env;
  }

  const SignalGuard signals;
  RunEvents events;
  video::FrameDecoder decoder;
  ChannelCounter counter(decoder);
  RunWatch watch(events, decoder, options.oneChannel);
  RecorderReport recorderReport(events);
  media::LocalRecorder recorder;
  recorder.SetObserver(&recorderReport);
  media::RecordQueue recordQueue(recorder);
  recordQueue.SetOverflow([&recorderReport] {
    recorderReport.RecordingStopped(media::recorder_messages::kWriteFailed);
  });

  if (!options.recordDir.empty()) {
    recorder.SetFolder(options.recordDir);
    if (!recorder.Toggle(media::RecordAction::kStart)) {
      Wipe(settings.password);
      return kExitUsage;
    }
  }

  int exitCode = kExitDone;
  {
    link::Connection connection(watch, counter);
    connection.SetRecordTap(&recordQueue);
    connection.SetLiveViewSource([oneChannel = options.oneChannel] {
      link::LiveViewState view;
      view.singlePane = oneChannel > 0;
      view.selectedChannel = oneChannel > 0 ? oneChannel - 1 : 0;
      return view;
    });
    connection.Connect(settings);
    Wipe(settings.password);

    const auto started = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(options.seconds);
    for (;;) {
      exitCode = events.ExitCode();
      if (exitCode != kExitDone || stopSignal.load()) break;
      if (options.frames > 0 && counter.DecodedTotal() >= options.frames) break;
      if (options.seconds > 0 && std::chrono::steady_clock::now() - started >= limit) break;
      events.WaitFor(std::chrono::milliseconds(20));
    }

    // Close the recording first, so that what arrives during the shutdown's waits is not
    // written, then end the session the way the application does at exit: stop transfer,
    // session end twice.
    watch.StopReporting();
    recordQueue.StopLater();
    connection.Shutdown();
    constexpr std::chrono::milliseconds kShutdownWait{5000};
    connection.WaitUntilIdle(kShutdownWait);
  }
  // Every record queued before the stop is written and the file closed.
  recordQueue.WaitDrained(std::chrono::milliseconds(10000));
  recorder.Toggle(media::RecordAction::kStop);
  // A recording whose last bytes were lost at the close is no successful run either.
  if (exitCode == kExitDone && recorderReport.Failed()) exitCode = kExitEndedEarly;

  const std::vector<std::string> recordFiles = recorder.RecordingFiles();
  // Without a logon there is nothing to report beyond the message already given, and no video
  // can have been recorded: the empty file opened for it goes again, so that runs retried
  // against an unreachable DVR do not fill the folder with empty recordings.
  if (!watch.LoggedOn()) {
    for (const std::string& file : recordFiles) RemoveIfEmpty(file);
    return exitCode;
  }
  PrintReport(options, watch.ChannelCount(), watch.Disks(), counter.Snapshot(),
              counter.DecodedTotal(), recordFiles);
  return exitCode;
}

}  // namespace tessaly::cli
