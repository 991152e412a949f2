#include "shell/live_picture_gate.h"

namespace tessaly::shell {

int LivePictureGate::TargetPane(int channel, int pictureMode) {
  if (!Open()) return -1;
  return panes_.TargetPane(channel, pictureMode);
}

void LivePictureGate::Present(int pane, const video::FrameInfo& frame, const std::uint8_t* pixels,
                              int width, int height, int strideBytes) {
  // The check and the copy sit under one lock, so a Drain that follows the close cannot fall
  // between them.
  PassIfOpen([&] { panes_.Present(pane, frame, pixels, width, height, strideBytes); });
}

void LivePictureGate::Drain() {
  std::lock_guard lock(passing_);
}

}  // namespace tessaly::shell
