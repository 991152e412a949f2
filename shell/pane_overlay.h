// What the window writes over a pane's picture: "No video" with the time of the last picture when
// a live channel has gone silent, and, on request from the pane menu, the pane's figures
// (pictures per second, kbit/s).  It judges the panes once per tick of the window's one-second
// timer from the counts the renderer keeps up to date (PaneActivity), and asks for the repaint
// of those whose overlay changed.  GUI thread.
#pragma once

#include <QRect>
#include <QString>
#include <array>
#include <functional>

#include "shell/pane_activity.h"

class QPainter;

namespace tessaly::video {
class ChannelRenderer;
class SplitLayout;
}  // namespace tessaly::video

namespace tessaly::shell {

class PaneOverlay {
 public:
  struct Hooks {
    // The live stream runs: logged on, transferring, not paused, the Live view, not minimised.
    std::function<bool()> streamRuns;
    std::function<void(int pane)> repaint;
  };

  PaneOverlay(PaneActivity& activity, const video::SplitLayout& layout,
              const video::ChannelRenderer& renderer, Hooks hooks);

  // Replaces what says the live stream runs (tests without a DVR).
  void SetStreamRuns(std::function<bool()> streamRuns) {
    hooks_.streamRuns = std::move(streamRuns);
  }

  // Once per tick of the window's one-second timer.
  void Tick();

  bool FiguresShown(int pane) const;
  void SetFiguresShown(int pane, bool shown);

  bool NoVideo(int pane) const { return activity_.Silent(pane); }
  // "Last picture <time>", empty when the pane never had one.
  QString LastPictureText(int pane) const;
  QString FiguresText(int pane) const;

  // Over `pictureArea`, the picture part of pane `pane` as drawn.
  void Draw(int pane, QPainter& painter, const QRect& pictureArea) const;

 private:
  PaneActivity& activity_;
  const video::SplitLayout& layout_;
  const video::ChannelRenderer& renderer_;
  Hooks hooks_;
  std::array<bool, video::kPaneCount> figuresShown_{};
  int lastLayout_ = -1;
};

}  // namespace tessaly::shell
