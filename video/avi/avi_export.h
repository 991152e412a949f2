// The AVI export: while on, every picture the renderer hands over for a chosen channel is
// resampled to the export size, stamped with its pane's caption and appended to that channel's
// own file "<name>_CH-<nn>-<seq>.avi".  A file that passes the roll-over size is closed and the
// next sequence number started, with the same frame rate.
//
// Threads.  Start, Stop and the getters run on the GUI thread; Exporting and ExportPicture on the
// picture sources' threads (the renderer's hand-off).  Each channel has its own lock, held while
// a picture is written, while its writer rolls over and while Start or Stop replace it, so a
// writer is never destroyed under a write.  Encoding runs on the source's thread: at the export
// sizes (at most 720 × 576) one frame costs well under a frame period, and nothing is queued that
// a full disk could lose unseen.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "video/avi/avi_writer.h"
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

enum class AviFailure { kOpenFailed, kWriteFailed };

// Told, on the source's thread, when a channel's writer fails; once per writer.  The channel is
// no longer exported afterwards (its file keeps the frames written before the failure).
class AviExportListener {
 public:
  virtual ~AviExportListener() = default;
  virtual void AviExportFailed(int channel, AviFailure failure, const std::string& fileName) = 0;
};

// The caption of pane `pane`: the renderer's pane title and time text.
using AviCaptionSource = std::function<void(int pane, std::string& title, std::string& timeText)>;

class AviExport final : public ExportSink {
 public:
  // `captions` and `listener` may be empty/null.
  AviExport(AviCaptionSource captions, AviExportListener* listener);
  ~AviExport() override;
  AviExport(const AviExport&) = delete;
  AviExport& operator=(const AviExport&) = delete;

  // Makes a writer for every chosen channel (no file yet), named with sequence 0000, or past the
  // files already on disk under that name.  Returns how many were chosen; with none the export
  // stays off.  An export already running is stopped first.
  int Start(const std::string& fileName, const std::array<bool, kAviChannels>& chosen,
            const AviExportSettings& settings);
  // Closes every writer (waiting for closings still running in the background).  False when
  // some file could not be completed.
  bool Stop();
  // The same, but the files are completed (encoder tail, index) on a worker thread, so the
  // caller does not wait for the disk; `done` is told on that thread whether all went well.
  // The export can be started again at once.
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

 private:
  struct Channel {
    mutable std::mutex mutex;
    std::atomic<bool> on{false};
    std::unique_ptr<AviWriter> writer;
    int sequence = 0;
    int frameRate = kDefaultAviFrameRate;
    Picture scaled;  // the resampled, stamped picture, reused frame to frame
    std::vector<std::string> created;
  };
  struct Closer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  static bool ValidChannel(int channel) { return channel >= 0 && channel < kAviChannels; }
  // Takes every channel's writer, switching the channels off.
  std::vector<std::unique_ptr<AviWriter>> TakeWriters();
  static bool CloseAll(std::vector<std::unique_ptr<AviWriter>>& writers);
  // Joins the closers that have finished (`all`: every closer, waiting for them).
  void JoinClosers(bool all);
  std::unique_ptr<AviWriter> MakeWriter(const std::string& fileName, const std::string& baseName,
                                        int frameRate) const;
  // With the channel's lock held.
  void Rotate(Channel& ch);
  // `baseName` with `sequence`, or, when that file exists, with the channel's next sequence
  // number whose file does not.
  static std::string UnusedFileName(Channel& ch, const std::string& baseName, int sequence);

  AviCaptionSource captions_;
  AviExportListener* const listener_;
  std::array<Channel, kAviChannels> channels_;
  std::atomic<bool> active_{false};
  // Background closings; started and joined on the thread that calls Start and Stop.
  std::vector<Closer> closers_;
  // Written by Start only while no channel is on; read under a channel's lock.
  AviExportSettings settings_;
};

}  // namespace tessaly::video
