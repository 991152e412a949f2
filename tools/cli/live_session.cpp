#include "live_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "decode_trouble.h"
#include "exit_codes.h"
#include "link/av_session.h"
#include "link/headless_session_observer.h"
#include "link/session.h"
#include "link/timed_socket.h"
#include "media/local_recorder.h"
#include "password_file.h"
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

bool SameText(const link::SessionMessage& a, const link::SessionMessage& b) {
  return std::strcmp(a.text, b.text) == 0;
}

// The exit code a message of the session stands for; kExitDone for a notice that ends nothing.
ExitCode ExitCodeFor(const link::SessionMessage& message) {
  if (SameText(message, link::messages::kConnectSocketFailed)) return kExitConnectFailed;
  if (SameText(message, link::messages::kLogonFailed)) return kExitLogonRefused;
  if (SameText(message, link::messages::kBackupInDvr)) return kExitBackup;
  if (SameText(message, link::messages::kAvConnectFailed)) return kExitAvFailed;
  return kExitDone;
}

// What happened to the run, collected from the session's and the recorder's threads.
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

// The session's window, reduced to what a headless run needs: its messages go to standard error,
// the logon reply's channel count goes to the decoder, the end of the command worker ends the run.
class HeadlessWindow final : public link::HeadlessSessionObserver {
 public:
  HeadlessWindow(RunEvents& events, video::FrameDecoder& decoder, int oneChannel)
      : events_(events), decoder_(decoder), oneChannel_(oneChannel) {}

  void AttachSession(const link::Session* session) { session_.store(session); }
  void StopReporting() { stopping_.store(true); }

  // The session is gone for good before the stop condition: exit 6, said once.  A refused logon
  // or a failed AV connection has given its own message and exit code already.
  void SessionLost() {
    if (!stopping_.load()) events_.FailSaying(kExitEndedEarly);
  }
  int ChannelCount() const { return channelCount_.load(); }
  bool LoggedOn() const { return loggedOn_.load(); }

  void ShowMessage(const link::SessionMessage& message) override {
    if (stopping_.load()) return;
    std::fprintf(stderr, "%s\n", message.text);
    const ExitCode code = ExitCodeFor(message);
    if (code != kExitDone) events_.Fail(code, message.text);
  }
  void LayOutPanes(int channelCount) override {
    decoder_.SetChannelCount(channelCount);
    channelCount_.store(channelCount);
    loggedOn_.store(true);
    // Only the logon tells how many channels the unit has; a channel beyond them would leave
    // the run waiting for records the DVR never sends.
    if (oneChannel_ > channelCount && !stopping_.load()) {
      char text[96];
      std::snprintf(text, sizeof text, "--one-channel %d: the DVR has %d channels.", oneChannel_,
                    channelCount);
      if (events_.Fail(kExitUsage, text)) std::fprintf(stderr, "%s\n", text);
    }
    events_.Note();
  }
  void WorkerEnded(int result) override {
    // After a session-close notice the worker has started the re-logon's worker before it ends
    // itself, and the run goes on as the window's would.
    const link::Session* session = session_.load();
    if (session != nullptr && session->RunningWorkers() > 1) return;
    if (stopping_.load()) return;
    // The worker ends with 0 when the DVR closed the command connection, and with a failed read
    // before any logon reply when none came within the limit; a session closed meanwhile (by
    // the AV side, by the run's own end) is no doing of the command connection.
    const bool sessionOpen = session != nullptr && !session->SessionClosed();
    if (result == 0 && sessionOpen) {
      events_.FailSaying(kExitCommandClosed);
    } else if (result < 0 && !loggedOn_.load()) {
      events_.FailSaying(kExitNoLogonReply);
    } else {
      // The read failed or timed out after the logon: the session can neither be steered nor
      // closed properly.
      SessionLost();
    }
  }
  link::LiveViewState LiveView() const override {
    link::LiveViewState view;
    view.singlePane = oneChannel_ > 0;
    view.selectedChannel = oneChannel_ > 0 ? oneChannel_ - 1 : 0;
    return view;
  }

 private:
  RunEvents& events_;
  video::FrameDecoder& decoder_;
  const int oneChannel_;
  std::atomic<const link::Session*> session_{nullptr};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> loggedOn_{false};
  std::atomic<int> channelCount_{0};
};

// The AV side is built before the session it reports to; this forwards once both exist, and
// tells when the AV side ended the session why it did.
class SessionRelay final : public link::AvHost {
 public:
  SessionRelay(RunEvents& events, const ChannelCounter& counter)
      : events_(events), counter_(counter) {}

  void Attach(link::Session* session) { session_.store(session); }
  void StopReporting() { stopping_.store(true); }
  // Called as the AV connection starts, so that a DVR that never sends video is silent from here.
  void AvStarting() {
    avStart_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
  bool SessionClosed() const override {
    const link::Session* s = session_.load();
    return s == nullptr || s->SessionClosed();
  }
  bool LoggedOn() const override {
    const link::Session* s = session_.load();
    return s != nullptr && s->LoggedOn();
  }
  // The AV receive thread ends the session after a failed read.  Its connection gives up only
  // after the no-progress limit without a byte, so an end that long after the last video record
  // (or after the AV start, with none) is the DVR's silence; the DVR closing or failing the
  // connection comes while video still flows.  Half the limit keeps the judgement clear of the
  // time between a record's bytes and its count.
  void Disconnect() override {
    link::Session* s = session_.load();
    if (s == nullptr) return;
    if (!stopping_.load() && !s->SessionClosed()) {
      const Clock::time_point start{Clock::duration(avStart_.load(std::memory_order_relaxed))};
      const Clock::time_point lastVideo = std::max(start, counter_.LastRecordTime());
      const bool silence =
          Clock::now() - lastVideo >= link::TimedSocket::kDefaultNoProgressLimit / 2;
      events_.FailSaying(silence ? kExitAvSilence : kExitEndedEarly);
    }
    s->Disconnect();
  }

 private:
  using Clock = std::chrono::steady_clock;
  RunEvents& events_;
  const ChannelCounter& counter_;
  std::atomic<link::Session*> session_{nullptr};
  std::atomic<bool> stopping_{false};
  std::atomic<Clock::rep> avStart_{Clock::now().time_since_epoch().count()};
};

// The session's AV control, watched: an AV side that cannot even be prepared (no socket, an
// address that does not resolve) makes the session go on without video and without a message,
// which in a window shows as black panes but here would leave the run waiting for records that
// never come.  It ends the run as a failed AV connection instead.
class AvStartWatch final : public link::AvControl {
 public:
  AvStartWatch(link::AvControl& av, HeadlessWindow& window, SessionRelay& relay)
      : av_(av), window_(window), relay_(relay) {}

  StartResult Start(const std::string& host, std::uint16_t avPort) override {
    relay_.AvStarting();
    const StartResult result = av_.Start(host, avPort);
    if (result == StartResult::kNotPrepared) window_.ShowMessage(link::messages::kAvConnectFailed);
    return result;
  }
  void Stop() override { av_.Stop(); }
  void SetTransferOn(bool on) override { av_.SetTransferOn(on); }
  bool TransferOn() const override { return av_.TransferOn(); }

 private:
  link::AvControl& av_;
  HeadlessWindow& window_;
  SessionRelay& relay_;
};

class RecorderReport final : public media::RecorderObserver {
 public:
  explicit RecorderReport(RunEvents& events) : events_(events) {}
  // At the start: the folder or the file cannot be made.  At the stop: closing lost data.
  void ShowMessage(const media::RecorderMessage& message) override {
    std::fprintf(stderr, "%s\n", message.text);
    failed_.store(true);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (message_.empty()) message_ = message.text;
  }
  void RecordingStopped(const media::RecorderMessage& message) override {
    std::fprintf(stderr, "%s\n", message.text);
    failed_.store(true);
    events_.Fail(kExitEndedEarly, message.text);
  }
  bool Failed() const { return failed_.load(); }
  std::string Message() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return message_;
  }

 private:
  RunEvents& events_;
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::string message_;  // the first message of ShowMessage
};

void RemoveIfEmpty(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    ::unlink(path.c_str());
  }
}

LiveResult Failure(ExitCode code, const std::string& message) {
  LiveResult result;
  result.exitCode = code;
  result.errorMessage = message;
  return result;
}

}  // namespace

LiveResult RunLiveSession(const LiveOptions& options) {
  link::SessionSettings settings;
  settings.address = options.host;
  settings.cmdPort = options.cmdPort;
  settings.avPort = options.avPort;
  settings.userIsAdmin = options.userIsAdmin;
  settings.oneChannelTransfer = options.oneChannel > 0;
  if (!options.passwordFile.empty()) {
    if (!ReadPasswordFile(options.passwordFile, &settings.password)) {
      const char* text = "Can not read the password file.";
      std::fprintf(stderr, "%s\n", text);
      return Failure(kExitUsage, text);
    }
  } else if (const char* env = std::getenv("TESSALY_PASSWORD")) {
    settings.password = env;
  }

  const SignalGuard signals;
  RunEvents events;
  video::FrameDecoder decoder(options.standard);
  ChannelCounter counter(decoder);
  DecodeTroubleNotes troubleNotes(decoder);
  HeadlessWindow window(events, decoder, options.oneChannel);
  RecorderReport recorderReport(events);
  media::LocalRecorder recorder;
  recorder.SetObserver(&recorderReport);

  SessionRelay relay(events, counter);
  link::AvSession av(relay, counter);
  av.SetRecordTap(&recorder);
  AvStartWatch avWatch(av, window, relay);
  link::Session session(window, avWatch);
  relay.Attach(&session);
  window.AttachSession(&session);

  if (!options.recordDir.empty()) {
    recorder.SetFolder(options.recordDir);
    if (!recorder.Toggle(media::RecordAction::kStart)) {
      Wipe(settings.password);
      return Failure(kExitUsage, recorderReport.Message());
    }
  }

  // 0 only when no worker thread could be made: nothing connects.
  if (session.Connect(settings) != 1) window.ShowMessage(link::messages::kConnectSocketFailed);
  Wipe(settings.password);

  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(options.seconds);
  LiveResult result;
  for (;;) {
    if (session.DvrDisks() >= 0) result.disks = session.DvrDisks();
    // A re-logon whose connect fails ends its worker without a message.
    if (session.SessionClosed() && session.RunningWorkers() == 0) window.SessionLost();
    troubleNotes.Check(false);
    if (events.Code() != kExitDone || stopSignal.load()) break;
    if (options.frames > 0 && counter.DecodedTotal() >= options.frames) break;
    if (options.seconds > 0 && std::chrono::steady_clock::now() - started >= limit) break;
    events.WaitFor(std::chrono::milliseconds(20));
  }

  // Close the recording first, so that what arrives during the shutdown's waits is not written,
  // then end the session the way the application does at exit: stop transfer, session end twice.
  window.StopReporting();
  relay.StopReporting();
  if (session.DvrDisks() >= 0) result.disks = session.DvrDisks();
  recorder.Toggle(media::RecordAction::kStop);
  result.exitCode = events.Code();
  result.errorMessage = events.Message();
  // A recording whose last bytes were lost at the close is no successful run either.
  if (result.exitCode == kExitDone && recorderReport.Failed()) {
    result.exitCode = kExitEndedEarly;
    result.errorMessage = recorderReport.Message();
  }
  if (!session.SessionClosed()) {
    session.Shutdown();
  } else {
    session.Disconnect();
  }
  relay.Attach(nullptr);
  window.AttachSession(nullptr);

  result.recordFiles = recorder.RecordingFiles();
  result.loggedOn = window.LoggedOn();
  // Without a logon no video can have been recorded: the empty file opened for it goes again,
  // so that runs retried against an unreachable DVR do not fill the folder with empty recordings.
  if (!result.loggedOn) {
    for (const std::string& file : result.recordFiles) RemoveIfEmpty(file);
    result.recordFiles.clear();
    return result;
  }
  troubleNotes.Check(true);
  result.channelCount = window.ChannelCount();
  result.decodedTotal = counter.DecodedTotal();
  const ChannelCounter::Counts counts = counter.Snapshot();
  for (int ch = 0; ch < video::kMaxChannels; ++ch) {
    LiveChannel& channel = result.channels[static_cast<std::size_t>(ch)];
    channel.counts = counts[static_cast<std::size_t>(ch)];
    channel.trouble = decoder.Trouble(ch);
  }
  return result;
}

}  // namespace tessaly::cli
