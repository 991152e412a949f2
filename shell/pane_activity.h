// What each pane has received: when its last picture came, how many pictures and payload bytes,
// and from that the pane's figures (pictures per second, kbit/s) and whether it has gone silent.
// The sources only count (atomics, no lock, no clock reading beyond one per picture); the GUI
// thread looks once per tick, so the silence check costs nothing per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "video/render/channel_renderer.h"

namespace tessaly::shell {

// A pane that has shown nothing for this long while its stream runs is silent.
inline constexpr std::int64_t kSilenceLimitMs = 10000;

struct PaneFigures {
  int picturesPerSecond = 0;
  int kilobitsPerSecond = 0;
};

class PaneActivity final : public video::PictureObserver {
 public:
  // Milliseconds: a steady clock for the silence, the wall clock (since the epoch) for the time
  // shown.  Tests inject both.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t SteadyNowMs();
  static std::int64_t WallNowMs();

  explicit PaneActivity(Clock steadyMs = SteadyNowMs, Clock wallMs = WallNowMs);

  // Replaces the clocks; before any source runs (tests).
  void SetClocks(Clock steadyMs, Clock wallMs) {
    steadyMs_ = std::move(steadyMs);
    wallMs_ = std::move(wallMs);
  }

  // Source thread.
  void PictureArrived(int pane, int payloadBytes) override;

  // GUI thread, once per tick.  `watched[pane]` is the channel the pane shows while its stream
  // runs, or -1 when it should not be judged (not in use, stream stopped or paused).  A pane
  // whose watched channel changed starts a fresh silence period.  Returns the panes (bit i for
  // pane i) whose silence changed.
  std::uint32_t Tick(const std::array<int, video::kPaneCount>& watched);

  // GUI thread: every pane starts a fresh silence period at the next tick (a new layout).
  void Restart() {
    for (Judged& j : judged_) j.watched = kRestart;
  }

  // GUI thread.  Silent since the last tick and no picture has come since.
  bool Silent(int pane) const;
  // Wall-clock time of the pane's last picture (ms since the epoch); 0 when it had none.
  std::int64_t LastPictureWallMs(int pane) const;
  // Over the last tick's period.
  PaneFigures Figures(int pane) const;

 private:
  struct Counts {
    std::atomic<std::int64_t> pictures{0};
    std::atomic<std::int64_t> bytes{0};
    std::atomic<std::int64_t> lastSteadyMs{-1};  // -1: none yet
  };
  // Differs from every watched value, so the next tick starts afresh.
  static constexpr int kRestart = -2;

  struct Judged {  // GUI thread
    int watched = -1;
    std::int64_t armedSteadyMs = 0;
    std::int64_t silentAtPictures = -1;  // the picture count when judged silent, else -1
    std::int64_t lastPictureWallMs = 0;
    std::int64_t tickPictures = 0;
    std::int64_t tickBytes = 0;
    PaneFigures figures;
  };

  Clock steadyMs_;
  Clock wallMs_;
  std::array<Counts, video::kPaneCount> counts_;
  std::array<Judged, video::kPaneCount> judged_;
  std::int64_t lastTickSteadyMs_ = -1;
};

}  // namespace tessaly::shell
