// The renderer's repaint requests, turned into coalesced updates of the pane widgets.
#pragma once

#include <array>

#include "shell/video_pane.h"
#include "video/render/channel_renderer.h"

namespace tessaly::shell {

class PaneRepaint : public video::RepaintObserver {
 public:
  // Set on the GUI thread before any picture source runs; read by the sources afterwards.
  void Attach(const std::array<VideoPane*, video::kPaneCount>& panes) { panes_ = panes; }
  void RepaintPane(int pane) override {
    if (pane < 0 || pane >= video::kPaneCount) return;
    if (VideoPane* p = panes_[static_cast<std::size_t>(pane)]) p->RequestRepaint();
  }

 private:
  std::array<VideoPane*, video::kPaneCount> panes_{};
};

}  // namespace tessaly::shell
