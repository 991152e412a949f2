// The channel renderer: keeps the pane pictures and the per-pane texts, turns each decoded and
// cropped picture into the picture of its pane (field selection for interlaced single-channel
// streams, the split of two-channel pictures), and asks for the pane to be repainted.
//
// Threads.  Present, TargetPane, Adjust and WatermarkOn run on a picture source's thread (the AV
// receiver, the file player, the disk scanner); everything else on the GUI thread unless it says
// otherwise.  Each pane's picture, texts, channel, picture mode and adjustment sit under that
// pane's own lock; a painter takes a PaneSnapshot (the picture handle and copies of the texts)
// under the lock and paints from it, so a writer never waits for a paint and a paint never sees a
// half-written picture.  The routing state the sources read is a copy under its own lock, replaced
// whole by the layout (RouteChanged).  Flags and counters are atomics.
//
// Wiring: the main window makes one renderer (with MakeBlankPicture for its language and its
// RepaintObserver) and one SplitLayout on it (the renderer is the layout's LayoutPanes), and gives
// the renderer to every FrameDecoder as its FrameTarget.  A pane widget paints with
// PaintSnapshot(pane, layout.enlarged(pane)) and DrawPane.
//
// Once a pane's picture exists, a frame allocates nothing: the pane's pixel buffer is rewritten
// in place unless a painter still holds it, and a buffer set aside by a reset is taken back.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "video/frame_target.h"
#include "video/render/picture.h"
#include "video/split_layout.h"

namespace tessaly::video {

// Tells the GUI thread that panes changed.  Called from any thread; the implementation queues a
// coalesced update and returns at once.
class RepaintObserver {
 public:
  virtual ~RepaintObserver() = default;
  virtual void RepaintPane(int pane) = 0;
  virtual void RepaintAllPanes() {
    for (int pane = 0; pane < kPaneCount; ++pane) RepaintPane(pane);
  }
};

// Where the pictures of exported channels go (the AVI export).  Called on the source's thread.
class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // `aviOn` of `channel` (0..15).
  virtual bool Exporting(int channel) const = 0;
  // For a one-picture record the whole decoded picture (both fields); for a two-picture record
  // the channel's half.  Valid only during the call.
  virtual void ExportPicture(int channel, const Picture& picture) = 0;
};

// Told of every record whose picture reaches a pane, with the payload bytes that pane's part of
// it took (the per-pane figures, the silence check).  Called on the source's thread, outside the
// pane's lock; returns at once.
class PictureObserver {
 public:
  virtual ~PictureObserver() = default;
  virtual void PictureArrived(int pane, int payloadBytes) = 0;
};

// What painting a pane needs, taken under the pane's lock.  `picture` shares the pane's pixels;
// the snapshot gives them back under the same lock when it ends, so the source's next write into
// the pane is ordered after the painter's last read.  Move-only; must not outlive the renderer.
struct PaneSnapshot {
  PaneSnapshot() = default;
  PaneSnapshot(PaneSnapshot&& other) noexcept;
  PaneSnapshot& operator=(PaneSnapshot&& other) noexcept;
  PaneSnapshot(const PaneSnapshot&) = delete;
  PaneSnapshot& operator=(const PaneSnapshot&) = delete;
  ~PaneSnapshot();

  Picture picture;  // invalid when the pane has none
  std::string title;
  std::string timeText;
  int channel = 0;         // channel shown
  int pictureMode = 0;     // picture mode of the last record shown
  int captionChannel = 0;  // the channel the caption and border colour are for

  // Gives the pane's pixels back now (the texts stay), so a snapshot kept for its strings' room
  // does not hold the picture between paints.
  void Release() noexcept;

 private:
  friend class ChannelRenderer;
  std::mutex* paneLock_ = nullptr;
};

class ChannelRenderer final : public FrameTarget, public LayoutPanes {
 public:
  // Every pane starts with a copy of `blank`, its title for `channelCount`, no time text and its
  // own index as channel.  `observer` may be null and outlives the renderer otherwise.
  ChannelRenderer(const Picture& blank, int channelCount, RepaintObserver* observer);
  ChannelRenderer(const ChannelRenderer&) = delete;
  ChannelRenderer& operator=(const ChannelRenderer&) = delete;

  // Set before any source runs; null stops the hand-off.
  void SetExportSink(ExportSink* sink) { exportSink_.store(sink); }
  // Set before any source runs; outlives the renderer.  Null stops the notes.
  void SetPictureObserver(PictureObserver* observer) { pictureObserver_.store(observer); }

  // FrameTarget (source thread).
  int TargetPane(int channel, int pictureMode) override;
  bool WatermarkOn() const override { return watermarkOn_.load(); }
  PaneAdjust Adjust(int pane) const override;
  void Present(int pane, const FrameInfo& frame, const std::uint8_t* pixels, int width, int height,
               int strideBytes) override;

  // LayoutPanes (GUI thread).
  void BlankAllPictures() override;
  void ResetPaneTexts(int pane, const std::string& title) override;
  void SetPaneChannel(int pane, int channel) override;
  int PanePictureMode(int pane) const override;
  void RouteChanged(const RouteState& route) override;
  void RepaintAllPanes() override;

  // While the main window is minimised nothing is shown, exported or counted.
  void SetMinimised(bool minimised) { minimised_.store(minimised); }
  void SetWatermarkOn(bool on) { watermarkOn_.store(on); }
  void SetAdjust(int pane, const PaneAdjust& adjust);
  // Replaces the blank picture for later resets (a language change); panes keep their pictures.
  void SetBlankPicture(const Picture& blank);
  Picture BlankPicture() const;

  // The pane menu's reset: the pane's picture becomes the blank picture, its time text empty.
  void ResetPane(int pane);
  void ResetAllPanes();
  // The session ended: every pane shows the blank picture; time texts are kept.  Any thread.
  void Disconnected();
  // An event record's stamp (event flag A or B): the pane that last showed `channel` takes
  // `timeText` (at most 31 characters) and is repainted, whether or not the record's picture is
  // shown.  Any thread.
  void SetChannelTimeText(int channel, std::string_view timeText);

  // The displayed-frame counter; the main window shows it once a second and sets it back to 0.
  int DisplayedFrames() const { return displayedFrames_.load(); }
  int TakeDisplayedFrames() { return displayedFrames_.exchange(0); }

  // Any thread.
  PaneSnapshot Snapshot(int pane) const;
  // For painting pane `pane`: the caption is for the pane's own index while it is enlarged, else
  // for its channel, and the pane's title follows that channel ("CamNo %02d  " below the channel
  // count, else empty) from now on.
  PaneSnapshot PaintSnapshot(int pane, bool enlarged);
  // The same into `into` (released first), whose strings keep their room from paint to paint: a
  // pane painted with one snapshot of its own allocates nothing for its texts.
  void PaintSnapshot(int pane, bool enlarged, PaneSnapshot& into);
  int PaneChannel(int pane) const;
  // The pane that last received a picture of `channel`.
  int PaneOfChannel(int channel) const;
  RouteState Route() const;

 private:
  struct PaneState {
    mutable std::mutex mutex;
    Picture picture;
    // A frame buffer set aside while the pane shows the blank picture, taken back by the next
    // frame so that a reset costs no allocation later.
    Picture spare;
    bool showingFrame = false;
    std::string title;
    std::string timeText;
    int channel = 0;
    int pictureMode = 0;
    PaneAdjust adjust;
  };

  static bool ValidPane(int pane) { return pane >= 0 && pane < kPaneCount; }
  // Under the pane's lock.
  static void ShowBlank(PaneState& state, const Picture& blank);
  static Picture& FrameBuffer(PaneState& state);
  void Repaint(int pane);
  void NoteArrival(int pane, int payloadBytes);
  // Which of the export pictures a hand-off uses: one per shape, so that a stream that mixes
  // whole pictures and halves rewrites each in place.
  enum class ExportPart { kWhole, kLeft, kRight };
  void ExportPicture(ExportSink& sink, ExportPart part, int channel, const std::uint8_t* pixels,
                     int width, int height, int strideBytes, QRect region);

  std::array<PaneState, kPictureCount> panes_;
  std::array<std::atomic<int>, kPaneCount> paneOfChannel_{};
  mutable std::mutex routeMutex_;
  RouteState route_;
  mutable std::mutex blankMutex_;
  Picture blank_;
  // The pictures handed to the export (by ExportPart); only with exportMutex_ held (sources may
  // overlap).
  std::mutex exportMutex_;
  std::array<Picture, 3> exportPictures_;
  RepaintObserver* const observer_;
  std::atomic<ExportSink*> exportSink_{nullptr};
  std::atomic<PictureObserver*> pictureObserver_{nullptr};
  std::atomic<bool> minimised_{false};
  std::atomic<bool> watermarkOn_{false};
  std::atomic<int> displayedFrames_{0};
};

}  // namespace tessaly::video
