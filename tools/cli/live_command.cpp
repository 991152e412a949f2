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
#include "link/av_session.h"
#include "link/headless_session_observer.h"
#include "link/session.h"
#include "media/local_recorder.h"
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

// What happened to the run, collected from the session's and the recorder's threads.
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
    if (!stopping_.load() && events_.Fail(kExitEndedEarly)) {
      std::fprintf(stderr, "The session with the DVR ended before the stop condition.\n");
    }
  }
  int ChannelCount() const { return channelCount_.load(); }
  bool LoggedOn() const { return loggedOn_.load(); }

  void ShowMessage(const link::SessionMessage& message) override {
    if (stopping_.load()) return;
    std::fprintf(stderr, "%s\n", message.text);
    if (SameText(message, link::messages::kConnectSocketFailed)) {
      events_.Fail(kExitConnectFailed);
    } else if (SameText(message, link::messages::kLogonFailed)) {
      events_.Fail(kExitLogonRefused);
    } else if (SameText(message, link::messages::kBackupInDvr)) {
      events_.Fail(kExitBackup);
    } else if (SameText(message, link::messages::kAvConnectFailed)) {
      events_.Fail(kExitAvFailed);
    }
  }
  void LayOutPanes(int channelCount) override {
    decoder_.SetChannelCount(channelCount);
    channelCount_.store(channelCount);
    loggedOn_.store(true);
    // Only the logon tells how many channels the unit has; a channel beyond them would leave
    // the run waiting for records the DVR never sends.
    if (oneChannel_ > channelCount && !stopping_.load()) {
      std::fprintf(stderr, "--one-channel %d: the DVR has %d channels.\n", oneChannel_,
                   channelCount);
      events_.Fail(kExitUsage);
    }
    events_.Note();
  }
  void WorkerEnded(int /*result*/) override {
    // After a session-close notice the worker has started the re-logon's worker before it ends
    // itself, and the run goes on as the window's would.  Any other end of the command worker
    // (the DVR closed the connection, a read failed or timed out) leaves a session that can
    // neither be steered nor closed properly.
    const link::Session* session = session_.load();
    if (session != nullptr && session->RunningWorkers() > 1) return;
    SessionLost();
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

// The AV side is built before the session it reports to; this forwards once both exist.
class SessionRelay final : public link::AvHost {
 public:
  void Attach(link::Session* session) { session_.store(session); }
  bool SessionClosed() const override {
    const link::Session* s = session_.load();
    return s == nullptr || s->SessionClosed();
  }
  bool LoggedOn() const override {
    const link::Session* s = session_.load();
    return s != nullptr && s->LoggedOn();
  }
  void Disconnect() override {
    if (link::Session* s = session_.load()) s->Disconnect();
  }

 private:
  std::atomic<link::Session*> session_{nullptr};
};

// The session's AV control, watched: an AV side that cannot even be prepared (no socket, an
// address that does not resolve) makes the session go on without video and without a message,
// which in a window shows as black panes but here would leave the run waiting for records that
// never come.  It ends the run as a failed AV connection instead.
class AvStartWatch final : public link::AvControl {
 public:
  AvStartWatch(link::AvControl& av, HeadlessWindow& window) : av_(av), window_(window) {}

  StartResult Start(const std::string& host, std::uint16_t avPort) override {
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
  HeadlessWindow window(events, decoder, options.oneChannel);
  RecorderReport recorderReport(events);
  media::LocalRecorder recorder;
  recorder.SetObserver(&recorderReport);

  SessionRelay relay;
  link::AvSession av(relay, counter);
  av.SetRecordTap(&recorder);
  AvStartWatch avWatch(av, window);
  link::Session session(window, avWatch);
  relay.Attach(&session);
  window.AttachSession(&session);

  if (!options.recordDir.empty()) {
    recorder.SetFolder(options.recordDir);
    if (!recorder.Toggle(media::RecordAction::kStart)) {
      Wipe(settings.password);
      return kExitUsage;
    }
  }

  // 0 only when no worker thread could be made: nothing connects.
  if (session.Connect(settings) != 1) window.ShowMessage(link::messages::kConnectSocketFailed);
  Wipe(settings.password);

  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(options.seconds);
  int exitCode = kExitDone;
  int disks = -1;  // the latest logon's; a re-logon passes through -1
  for (;;) {
    if (session.DvrDisks() >= 0) disks = session.DvrDisks();
    // A re-logon whose connect fails ends its worker without a message.
    if (session.SessionClosed() && session.RunningWorkers() == 0) window.SessionLost();
    exitCode = events.ExitCode();
    if (exitCode != kExitDone || stopSignal.load()) break;
    if (options.frames > 0 && counter.DecodedTotal() >= options.frames) break;
    if (options.seconds > 0 && std::chrono::steady_clock::now() - started >= limit) break;
    events.WaitFor(std::chrono::milliseconds(20));
  }

  // Close the recording first, so that what arrives during the shutdown's waits is not written,
  // then end the session the way the application does at exit: stop transfer, session end twice.
  window.StopReporting();
  if (session.DvrDisks() >= 0) disks = session.DvrDisks();
  recorder.Toggle(media::RecordAction::kStop);
  // A recording whose last bytes were lost at the close is no successful run either.
  if (exitCode == kExitDone && recorderReport.Failed()) exitCode = kExitEndedEarly;
  if (!session.SessionClosed()) {
    session.Shutdown();
  } else {
    session.Disconnect();
  }
  relay.Attach(nullptr);
  window.AttachSession(nullptr);

  const std::vector<std::string> recordFiles = recorder.RecordingFiles();
  // Without a logon there is nothing to report beyond the message already given, and no video
  // can have been recorded: the empty file opened for it goes again, so that runs retried
  // against an unreachable DVR do not fill the folder with empty recordings.
  if (!window.LoggedOn()) {
    for (const std::string& file : recordFiles) RemoveIfEmpty(file);
    return exitCode;
  }
  PrintReport(options, window.ChannelCount(), disks, counter.Snapshot(), counter.DecodedTotal(),
              recordFiles);
  return exitCode;
}

}  // namespace tessaly::cli
