#include "live_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "decode_trouble.h"
#include "exit_codes.h"
#include "link/connection.h"
#include "media/local_recorder.h"
#include "media/record_queue.h"
#include "password_file.h"
#include "run_watch.h"
#include "stop_signal.h"
#include "video/frame_decoder.h"

namespace tessaly::cli {

namespace {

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

// The recording's tap, shut until the records to keep begin: with a step after the logon, what
// the live stream sent before it is not recorded.
class GatedTap final : public link::RecordTap {
 public:
  GatedTap(link::RecordTap& inner, bool open) : inner_(inner), open_(open) {}
  void Open() { open_.store(true); }
  bool IsRecording() const override { return open_.load() && inner_.IsRecording(); }
  void Append(const std::uint8_t* block, std::size_t blockLength) override {
    if (open_.load()) inner_.Append(block, blockLength);
  }

 private:
  link::RecordTap& inner_;
  std::atomic<bool> open_;
};

// The counts since `base` was taken: the records of the stream the run is about.
void Subtract(ChannelCounts& counts, const ChannelCounts& base) {
  counts.received -= base.received;
  counts.decoded -= base.decoded;
  counts.dropped -= base.dropped;
  if (counts.received == 0 && counts.decoded == 0) {
    counts.lastTimeText.clear();
    counts.width = 0;
    counts.height = 0;
  }
}

// True when the file was empty and is gone.
bool RemoveIfEmpty(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
         ::unlink(path.c_str()) == 0;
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
  std::string error;
  if (!SettingsFor(options.dvr, &settings, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return Failure(kExitUsage, error);
  }
  settings.oneChannelTransfer = options.oneChannel > 0;

  const StopSignalGuard signals;
  RunEvents events;
  video::FrameDecoder decoder(options.standard);
  ChannelCounter counter(decoder);
  DecodeTroubleNotes troubleNotes(decoder);
  RunWatch watch(events, &decoder, options.oneChannel);
  RecorderReport recorderReport(events);
  media::LocalRecorder recorder;
  recorder.SetObserver(&recorderReport);
  // The receive thread never waits on the disk: records go through the queue's writer.
  media::RecordQueue recordQueue(recorder);
  recordQueue.SetOverflow([&recorderReport] {
    recorderReport.RecordingStopped(media::recorder_messages::kWriteFailed);
  });

  if (!options.recordDir.empty()) {
    recorder.SetFolder(options.recordDir);
    if (!recorder.Toggle(media::RecordAction::kStart)) {
      Wipe(settings.password);
      return Failure(kExitUsage, recorderReport.Message());
    }
  }

  GatedTap tap(recordQueue, !options.afterLogon);
  media::ListWait lists;
  media::PlaybackWait answers;
  lists.SetCancel(StopRequested);
  answers.SetCancel(StopRequested);
  watch.SetWaits(&lists, &answers);
  bool stepDone = !options.afterLogon;
  std::int64_t decodedBase = 0;
  ChannelCounter::Counts countsBase{};

  LiveResult result;
  {
    link::Connection connection(watch, counter);
    connection.SetRecordTap(&tap);
    connection.SetLiveViewSource([oneChannel = options.oneChannel] {
      link::LiveViewState view;
      view.singlePane = oneChannel > 0;
      view.selectedChannel = oneChannel > 0 ? oneChannel - 1 : 0;
      return view;
    });
    if (!connection.Connect(settings)) events.FailSaying(kExitConnectFailed);
    Wipe(settings.password);

    auto started = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(options.seconds);
    for (;;) {
      troubleNotes.Check(false);
      if (events.Code() != kExitDone || StopRequested()) break;
      if (!stepDone) {
        if (watch.LoggedOn()) {
          std::string message;
          const ExitCode code =
              options.afterLogon(SessionLink{connection, lists, answers, counter}, &message);
          // What came before the step is not the run's, whether it started a stream or not.
          decodedBase = counter.DecodedTotal();
          countsBase = counter.Snapshot();
          // A stop during the step's waits ends the run as a stop does later: not as the DVR's
          // failure.
          if (StopRequested()) break;
          if (code != kExitDone) {
            if (events.Fail(code, message)) std::fprintf(stderr, "%s\n", message.c_str());
            break;
          }
          stepDone = true;
          tap.Open();
          started = std::chrono::steady_clock::now();
          continue;
        }
      } else {
        if (options.frames > 0 && counter.DecodedTotal() - decodedBase >= options.frames) break;
        if (options.seconds > 0 && std::chrono::steady_clock::now() - started >= limit) break;
      }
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
  constexpr std::chrono::milliseconds kDrainWait{10000};
  recordQueue.WaitDrained(kDrainWait);
  recorder.Toggle(media::RecordAction::kStop);
  result.disks = watch.Disks();
  result.exitCode = events.Code();
  result.errorMessage = events.Message();
  // A recording whose last bytes were lost at the close is no successful run either.
  if (result.exitCode == kExitDone && recorderReport.Failed()) {
    result.exitCode = kExitEndedEarly;
    result.errorMessage = recorderReport.Message();
  }

  result.recordFiles = recorder.RecordingFiles();
  result.loggedOn = watch.LoggedOn();
  // A recording that received nothing (no logon, a playback the DVR refused, a DVR that sent no
  // video) goes again, so that runs retried against an unreachable DVR do not fill the folder
  // with empty recordings.
  std::erase_if(result.recordFiles, [](const std::string& file) { return RemoveIfEmpty(file); });
  if (!result.loggedOn) return result;
  troubleNotes.Check(true);
  result.channelCount = watch.ChannelCount();
  result.decodedTotal = counter.DecodedTotal() - decodedBase;
  const ChannelCounter::Counts counts = counter.Snapshot();
  for (int ch = 0; ch < video::kMaxChannels; ++ch) {
    LiveChannel& channel = result.channels[static_cast<std::size_t>(ch)];
    channel.counts = counts[static_cast<std::size_t>(ch)];
    Subtract(channel.counts, countsBase[static_cast<std::size_t>(ch)]);
    channel.trouble = decoder.Trouble(ch);
  }
  return result;
}

}  // namespace tessaly::cli
