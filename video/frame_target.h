// The seam between the frame decoder and what shows its pictures (the layouts and the renderer).
#pragma once

#include <cstdint>
#include <ctime>

namespace tessaly::video {

// Decoder settings that belong to a pane: contrast 128 and brightness 0 are neutral.
struct PaneAdjust {
  int brightness = 0;
  int contrast = 128;
  int third = 0;
  int fourth = 128;
};

// What the decoder learned from the last header, as the renderer needs it.
struct FrameInfo {
  int channel = 0;         // 0..15
  int pictureMode = 0;     // 0/1 one picture, 3 two channels side by side
  int fieldShift = 0;      // 2 for an odd field, else 0
  int resolutionCode = 0;  // 0..3: 720, 640, 368, 320 pixels wide
  int payloadLength = 0;
  bool eventA = false;
  bool eventB = false;
  bool eventC = false;
  // Field-parity tracking for `channel`.
  bool parityChanged = false;
  int alternationCounter = 0;  // 0..5
  bool alternatingStream = false;
  std::time_t recordTime = 0;
  const char* timeText = "";  // "%Y/%m/%d %H:%M:%S"; valid until the next header is parsed
};

// Implemented by the renderer.  Called on the picture source's thread.
class FrameTarget {
 public:
  virtual ~FrameTarget() = default;
  // The pane that a record of `channel` in `pictureMode` goes to in the current layout, or -1 to
  // drop the record before it is decoded.
  virtual int TargetPane(int channel, int pictureMode) = 0;
  virtual bool WatermarkOn() const = 0;
  virtual PaneAdjust Adjust(int pane) const = 0;
  // The decoded, cropped picture for `pane`: 24-bit blue-green-red, rows bottom-up, `width` x
  // `height` pixels.  `pixels` is the first pixel of the bottom row; the rows lie `strideBytes`
  // apart (at least width * 3).  The crop is a window into the decoder's output, so a target
  // copies each row once, straight from there.  Valid only during the call.
  virtual void Present(int pane, const FrameInfo& frame, const std::uint8_t* pixels, int width,
                       int height, int strideBytes) = 0;
};

}  // namespace tessaly::video
