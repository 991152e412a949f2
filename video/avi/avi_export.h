// The AVI export: while on, every picture the renderer hands over for a chosen channel is
// resampled to the export size, stamped with its pane's caption and appended to that channel's
// own file "<name>_CH-<nn>-<seq>.avi".  A file that passes the roll-over size is closed and the
// next sequence number started, with the same frame rate.
//
// Threads.  Start, Stop and the getters run on the GUI thread (or an offline export's own
// thread); Exporting and ExportPicture on the picture sources' threads (the renderer's hand-off).
// A source only prepares the picture (resample, caption) into an entry of the export's queue;
// encoding, writing, rolling over and closing run on the export's writer thread, so a slow or
// stalled disk never holds up the AV stream.  When the queue's budget is spent a live export
// stops the channel and reports it (kQueueFull) rather than losing pictures unseen; an offline
// export waits for room, with a bound.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "video/avi/avi_writer.h"
#include "video/avi/export_queue.h"
#include "video/render/channel_renderer.h"
#include "video/render/picture.h"

namespace tessaly::video {

inline constexpr int kAviChannels = 16;
// A file is rolled over once its compressed frames pass this many bytes (an AVI 1.0 file must
// stay well below 1 GiB for older players).
inline constexpr std::int64_t kAviRolloverBytes = 600'000'000;
// Beyond this sequence number existing files are no longer skipped (the name would grow past
// four digits anyway).
inline constexpr int kMaxAviSequence = 9999;

struct AviExportSettings {
  int format = 0;         // AVI_format: 0 NTSC, 1 PAL
  int frame = 15;         // AVI_frame: the files' rate is half of it (integer division)
  bool fullSize = false;  // AVI_fullsize: full-height frames for wide sources
  std::string encoder = kDefaultAviEncoder;
  std::int64_t rolloverBytes = kAviRolloverBytes;
};

// The size one exported picture of a `sourceWidth`-wide source is written at.
struct AviFrameSize {
  int width = 0;
  int height = 0;
};
AviFrameSize AviExportSize(int sourceWidth, const AviExportSettings& settings);

// The exported picture: `picture` resampled (nearest neighbour) to its export size into `out`,
// the caption "title timeText" stamped in.  False for an invalid picture.
bool PrepareExportPicture(const Picture& picture, const AviExportSettings& settings,
                          std::string_view title, std::string_view timeText, Picture& out);

// "<fileName>_CH-<nn>-" for channel index `channel` (0-based; nn is channel + 1).
std::string AviBaseName(const std::string& fileName, int channel);
// "<baseName><seq, 4 digits>.avi".
std::string AviFileName(const std::string& baseName, int sequence);

enum class AviFailure { kOpenFailed, kWriteFailed, kQueueFull };

// Told when a channel's writer fails (on the writer thread) or its pictures no longer fit the
// queue (on the source's thread); once per writer.  The channel is no longer exported afterwards
// (its file keeps the frames written before the failure).  Must return at once.
class AviExportListener {
 public:
  virtual ~AviExportListener() = default;
  virtual void AviExportFailed(int channel, AviFailure failure, const std::string& fileName) = 0;
};

// The caption of pane `pane`: the renderer's pane title and time text.
using AviCaptionSource = std::function<void(int pane, std::string& title, std::string& timeText)>;

class AviExport final : public ExportSink {
 public:
  // `captions` and `listener` may be empty/null.  `waitForRoom`: how long a source waits for room
  // in the queue before the channel is stopped (zero for a live source, which must not wait).
  AviExport(AviCaptionSource captions, AviExportListener* listener,
            std::chrono::milliseconds waitForRoom = std::chrono::milliseconds(0));
  ~AviExport() override;
  AviExport(const AviExport&) = delete;
  AviExport& operator=(const AviExport&) = delete;

  // Makes a writer for every chosen channel (no file yet), named with sequence 0000, or past the
  // files already on disk under that name.  Returns how many were chosen; with none the export
  // stays off.  An export already running is stopped first.
  int Start(const std::string& fileName, const std::array<bool, kAviChannels>& chosen,
            const AviExportSettings& settings);
  // Writes what was queued and closes every writer, waiting for it (at most kStopLimit).  False
  // when some file could not be completed.
  bool Stop();
  // The same, but the caller does not wait for the disk: the queued pictures are written and the
  // files completed (encoder tail, index) on the writer thread; `done` is told on that thread
  // whether all went well.
  void StopInBackground(std::function<void(bool ok)> done);
  bool Active() const { return active_.load(); }

  // ExportSink (source threads).
  bool Exporting(int channel) const override;
  void ExportPicture(int channel, const Picture& picture) override;

  // Rotations of `channel` so far; kept across export runs.
  int Sequence(int channel) const;
  // File of the channel's current writer, empty when it has none.
  std::string CurrentFile(int channel) const;
  // Every file the channel's writers created since the last Start, in order.
  std::vector<std::string> CreatedFiles(int channel) const;

  // Waits until every picture handed over so far is written; false after `limit`.
  bool WaitWritten(std::chrono::milliseconds limit) { return queue_.WaitDrained(limit); }
  // Tests: hold the writer thread, as a stalled disk would.
  void HoldWriter(bool hold) { queue_.Hold(hold); }

  static constexpr std::chrono::seconds kStopLimit{60};

 private:
  // One Start's writers; owned by the writer thread once queued, until its end is handled.
  struct Run {
    std::uint64_t id = 0;
    std::array<std::unique_ptr<AviWriter>, kAviChannels> writers;
    std::function<void(bool ok)> done;  // set before the run's end is queued
    bool ok = true;                     // writer thread
  };
  struct Channel {
    // Held by a source while it hands a picture over, and by Start and Stop while they switch
    // the channel: once Stop has switched it off no source is still queuing for the old run.
    mutable std::mutex mutex;
    std::atomic<bool> on{false};
    std::atomic<std::uint64_t> run{0};  // the run this channel's pictures go to
    // Guarded by `info`: what the getters report.
    mutable std::mutex info;
    int sequence = 0;
    int frameRate = kDefaultAviFrameRate;
    std::string currentFile;
    std::vector<std::string> created;
  };
  static bool ValidChannel(int channel) { return channel >= 0 && channel < kAviChannels; }
  int Index(const Channel& ch) const { return static_cast<int>(&ch - channels_.data()); }
  std::unique_ptr<AviWriter> MakeWriter(const std::string& fileName, const std::string& baseName,
                                        int frameRate) const;
  // `baseName` with `first`, or, when that file exists, with the next value of `sequence` (the
  // channel's) whose file does not.
  static std::string UnusedFileName(int& sequence, const std::string& baseName, int first);
  // A source's picture did not fit the queue: the channel stops after what was queued.
  void Overflow(Channel& ch);
  // Writer thread.
  void WriterLoop();
  void Handle(const ExportQueue::Item& item);
  void Write(Run& run, int channel, const ExportQueue::Entry& entry);
  void Rotate(Run& run, Channel& ch);
  // The channel's writer of `run` failed: closed, the channel off, the listener told.
  void Fail(Run& run, Channel& ch, AviFailure failure, const std::string& file);
  Run* FindRun(std::uint64_t id);

  AviCaptionSource captions_;
  AviExportListener* const listener_;
  const std::chrono::milliseconds waitForRoom_;
  std::array<Channel, kAviChannels> channels_;
  std::atomic<bool> active_{false};
  // Written by Start only while no channel is on; read by sources while one is and by the writer.
  AviExportSettings settings_;
  std::uint64_t currentRun_ = 0;  // Start/Stop's thread
  std::uint64_t lastRun_ = 0;     // Start/Stop's thread
  std::mutex runsMutex_;
  std::vector<std::unique_ptr<Run>> runs_;  // guarded by runsMutex_
  ExportQueue queue_;
  std::thread writer_;  // last: started when everything above exists, joined by the destructor
};

}  // namespace tessaly::video
