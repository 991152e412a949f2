#include "shell/pane_activity.h"

#include <chrono>

namespace tessaly::shell {

std::int64_t PaneActivity::SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t PaneActivity::WallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

PaneActivity::PaneActivity(Clock steadyMs, Clock wallMs)
    : steadyMs_(std::move(steadyMs)), wallMs_(std::move(wallMs)) {}

void PaneActivity::PictureArrived(int pane, int payloadBytes) {
  if (pane < 0 || pane >= video::kPaneCount) return;
  Counts& c = counts_[static_cast<std::size_t>(pane)];
  c.lastSteadyMs.store(steadyMs_(), std::memory_order_relaxed);
  c.bytes.fetch_add(payloadBytes > 0 ? payloadBytes : 0, std::memory_order_relaxed);
  // Last, with release: whoever sees the new count sees the time and bytes that came with it.
  c.pictures.fetch_add(1, std::memory_order_release);
}

std::uint32_t PaneActivity::Tick(const std::array<int, video::kPaneCount>& watched) {
  const std::int64_t now = steadyMs_();
  const std::int64_t wallNow = wallMs_();
  const std::int64_t elapsed = lastTickSteadyMs_ < 0 ? 0 : now - lastTickSteadyMs_;
  lastTickSteadyMs_ = now;
  std::uint32_t changed = 0;
  for (int pane = 0; pane < video::kPaneCount; ++pane) {
    const Counts& c = counts_[static_cast<std::size_t>(pane)];
    Judged& j = judged_[static_cast<std::size_t>(pane)];
    const bool wasSilent = Silent(pane);
    const std::int64_t pictures = c.pictures.load(std::memory_order_acquire);
    const std::int64_t bytes = c.bytes.load(std::memory_order_relaxed);
    const std::int64_t last = c.lastSteadyMs.load(std::memory_order_relaxed);

    if (elapsed > 0) {
      const std::int64_t newPictures = pictures - j.tickPictures;
      const std::int64_t newBytes = bytes - j.tickBytes;
      j.figures.picturesPerSecond = static_cast<int>((newPictures * 1000 + elapsed / 2) / elapsed);
      // bits per millisecond are kilobits per second.
      j.figures.kilobitsPerSecond = static_cast<int>((newBytes * 8 + elapsed / 2) / elapsed);
    }
    j.tickPictures = pictures;
    j.tickBytes = bytes;

    if (watched[static_cast<std::size_t>(pane)] != j.watched) {
      j.watched = watched[static_cast<std::size_t>(pane)];
      j.armedSteadyMs = now;
      j.silentAtPictures = -1;
    } else if (j.watched >= 0) {
      // Silence counts from the later of the last picture and the start of the watch.
      const std::int64_t since = last > j.armedSteadyMs ? last : j.armedSteadyMs;
      if (now - since >= kSilenceLimitMs) {
        if (j.silentAtPictures != pictures) {
          j.silentAtPictures = pictures;
          j.lastPictureWallMs = last < 0 ? 0 : wallNow - (now - last);
        }
      } else {
        j.silentAtPictures = -1;
      }
    }
    if (j.watched < 0) j.silentAtPictures = -1;
    if (Silent(pane) != wasSilent) changed |= 1u << pane;
  }
  return changed;
}

bool PaneActivity::Silent(int pane) const {
  if (pane < 0 || pane >= video::kPaneCount) return false;
  const Judged& j = judged_[static_cast<std::size_t>(pane)];
  return j.silentAtPictures >= 0 && counts_[static_cast<std::size_t>(pane)].pictures.load(
                                        std::memory_order_acquire) == j.silentAtPictures;
}

std::int64_t PaneActivity::LastPictureWallMs(int pane) const {
  if (pane < 0 || pane >= video::kPaneCount) return 0;
  return judged_[static_cast<std::size_t>(pane)].lastPictureWallMs;
}

PaneFigures PaneActivity::Figures(int pane) const {
  if (pane < 0 || pane >= video::kPaneCount) return {};
  return judged_[static_cast<std::size_t>(pane)].figures;
}

}  // namespace tessaly::shell
