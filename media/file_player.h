// FilePlayer: plays a .dvr file through its own frame decoder, one record (one picture of one
// channel) at a time, forward or backward, paused, stepped and sought.
//
// Opening a file indexes it once: the offset of every record's 16-byte header, at most
// kMaxIndexedRecords of them; payloads are skipped.  Playback then walks that index on a play
// thread at the speed the speed popup sets (or at the fixed step speed), pausing per record at low
// speeds and passing over records at high ones.
//
// The file is opened read-only and stays untrusted: a header that no longer parses is passed
// over, a record cut short shows what could be read, and a file that can no longer supply a
// header (cut or unreadable while playing) ends playback.
//
// Threads: the handlers (Open, Play, Pause, First, Last, the steps and the seek) are called from
// one thread, the user interface's.  The play thread only reads the file, decodes and reports to
// the observer; every handler that shows records itself (First, Last, EndSeek) or replaces the file
// first stops the play thread and waits for its current step, so the decoder has one user.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/dvr_file_reader.h"
#include "video/frame_decoder.h"

namespace tessaly::media {

// Records beyond this many are not indexed and cannot be played.
inline constexpr int kMaxIndexedRecords = 104800;

// What a shown record adds to the frame-information list: "ID:%02d, Scale:%d, Size:%d".
struct FileRecordLine {
  int channel = 0;
  int scale = 0;              // the resolution code
  int size = 0;               // the payload length the header announces
  const char* timeText = "";  // valid during the call only
};

// Called on the thread that shows records: the play thread, or the handler's thread for First,
// Last and the end of a seek.
class FilePlayerObserver {
 public:
  virtual ~FilePlayerObserver() = default;
  virtual void RecordShown(int position, const FileRecordLine& line) = 0;
  // The play position moved (the sliders follow it).
  virtual void PositionChanged(int position) = 0;
  // The play thread ended: at either end of the file, paused, or the file gave out.
  virtual void PlayingEnded() = 0;
};

enum class ShowResult {
  kShown,      // header valid; its payload (what the file still holds of it) went to the decoder
  kBadHeader,  // the bytes at the indexed offset are not a valid header any more: pass over it
  kGone,       // the file cannot supply the header at all: it was cut or cannot be read
};

class FilePlayer {
 public:
  // The pause between records; returns false when it was cut short by a stop.  Tests replace it.
  using PauseFunction = std::function<bool(int ms)>;
  // Indexing progress: bytes consumed and the file's length.
  using ProgressFunction = std::function<void(std::int64_t consumed, std::int64_t total)>;

  explicit FilePlayer(video::VideoStandard standard = video::VideoStandard::kNtsc,
                      FilePlayerObserver* observer = nullptr);
  ~FilePlayer();
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

  // Set up before the first Open: the decoder's target and shared channel count live here.
  video::FrameDecoder& Decoder() { return decoder_; }
  void SetObserver(FilePlayerObserver* observer) { observer_ = observer; }
  void SetPauseFunction(PauseFunction pause) { pause_ = std::move(pause); }

  // Stops playback, closes the previous file, opens `path` read-only and indexes it.  False when
  // the file cannot be opened (the player then has no file).  The position goes to 0.
  bool Open(const std::string& path, const ProgressFunction& progress = {});
  // The same on bytes already open; the player keeps `source`.
  bool Open(std::unique_ptr<DvrByteSource> source, const ProgressFunction& progress = {});
  void Close();
  bool HasFile() const { return source_ != nullptr; }

  int Count() const { return count_.load(); }
  std::int64_t IndexEntry(int position) const;
  // Time of the first and of the last indexed record ("From :" and "To :"), empty without one.
  const std::string& FromText() const { return fromText_; }
  const std::string& ToText() const { return toText_; }
  // Time of the record at `position` (the last record's at the end), from the index: no file is
  // read, so the user interface may ask while it drags the position slider.
  std::string TimeTextAt(int position) const;
  // Time of the last record shown ("Current :"); read on the handler's thread after the observer
  // said so.
  std::string CurrentText() const;

  int Position() const { return position_.load(); }
  // Moves the position without showing anything (the slider was moved).
  void SetPosition(int position);
  int Direction() const { return direction_.load(); }
  bool Playing() const { return playing_.load(); }
  // The last attempt to start the play thread failed: the system could not make a thread.
  bool StartFailed() const { return startFailed_; }

  // The speed popup's speed (0..20) and the unit's channel count; both read once per step.
  void SetPlaybackSpeed(int speed);
  int PlaybackSpeed() const { return speed_.load(); }
  void SetChannelCount(int channelCount) { channelCount_.store(channelCount); }

  // Shows record `position` through the decoder and reports it.
  ShowResult ShowRecord(int position);
  // Shows the ten or so records around `position`, in ascending order, so every channel among
  // them gets a recent picture.
  void Refresh(int position);

  // Button handlers.  Play is refused (false) while playing or when no thread can be started; at
  // the end of the file it turns round and plays backward from the last record.
  bool Play();
  void Pause();
  void First();
  void Last();
  void StepPrev();
  void StepNext();
  // The position slider: at the press playback stops; at the release the records at `position`
  // are shown and playback resumes when it ran at the press.
  void BeginSeek();
  void EndSeek(int position);

 private:
  void StartThread();
  void StopThread();
  void Run();
  bool DefaultPause(int ms);
  void Report(int position);

  video::FrameDecoder decoder_;
  FilePlayerObserver* observer_ = nullptr;
  PauseFunction pause_;
  std::unique_ptr<DvrByteSource> source_;
  std::vector<std::int64_t> index_;
  // The time texts of the index, one entry per run of records that share a text (a second of a
  // recording holds many records), so the index stays a few bytes per record.
  struct TimeRun {
    int first = 0;  // the run's first position
    std::string text;
  };
  std::vector<TimeRun> timeRuns_;
  std::atomic<int> count_{0};
  std::string fromText_;
  std::string toText_;
  mutable std::mutex currentMutex_;
  std::string currentText_;
  std::vector<std::uint8_t> record_;  // one record, header and the longest payload

  std::atomic<int> position_{0};
  std::atomic<int> direction_{1};
  // 0: the popup's speed; non-zero: the step buttons' fixed speed.
  std::atomic<int> fastMode_{0};
  std::atomic<int> speed_{6};
  std::atomic<int> channelCount_{16};
  std::atomic<bool> playing_{false};
  bool resumeAfterSeek_ = false;
  bool startFailed_ = false;

  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  bool stopRequested_ = false;
  std::thread thread_;
};

}  // namespace tessaly::media
