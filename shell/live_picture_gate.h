// The live decoder's way to the panes.  A frame that the AV receive thread is still decoding when
// the session closes (the AV side's stop waits only so long for that thread) must not land in a
// pane after the panes were blanked: pictures pass only while the session is open, and Drain
// makes the GUI thread's blanking wait for a picture already on its way.
#pragma once

#include <functional>
#include <mutex>

#include "video/frame_target.h"

namespace tessaly::shell {

class LivePictureGate final : public video::FrameTarget {
 public:
  // `sessionClosed` is read on the AV receive thread; `panes` outlives the gate.
  LivePictureGate(video::FrameTarget& panes, std::function<bool()> sessionClosed)
      : panes_(panes), sessionClosed_(std::move(sessionClosed)) {}

  // A closed session's records are dropped before they are decoded.
  int TargetPane(int channel, int pictureMode) override;
  bool WatermarkOn() const override { return panes_.WatermarkOn(); }
  video::PaneAdjust Adjust(int pane) const override { return panes_.Adjust(pane); }
  void Present(int pane, const video::FrameInfo& frame, const std::uint8_t* pixels, int width,
               int height, int strideBytes) override;

  // Runs `update` (another change the live stream makes to a pane) only while the session is
  // open, under the same lock as the pictures.
  template <typename Fn>
  void PassIfOpen(Fn&& update) {
    std::lock_guard lock(passing_);
    if (Open()) update();
  }

  // Returns once no picture is passing.  After the session has closed, nothing passes any more,
  // so whatever is drawn into the panes afterwards stays.
  void Drain();
  bool Open() const { return !sessionClosed_(); }

 private:
  video::FrameTarget& panes_;
  const std::function<bool()> sessionClosed_;
  // Held while a picture passes (one pane copy, no I/O): Drain waits at most that long.
  std::mutex passing_;
};

}  // namespace tessaly::shell
