// ParseHeader and DisplayFrame on arbitrary records: the first 16 bytes are the header, the rest
// the payload.  The last input byte steers the target (pane, watermark, adjust), so that every
// decode step is reached.
#include <cstddef>
#include <cstdint>

#include "video/frame_decoder.h"

namespace {

class FuzzTarget : public tessaly::video::FrameTarget {
 public:
  int TargetPane(int channel, int pictureMode) override {
    return (steer & 0x01) != 0 ? -1 : channel + pictureMode;
  }
  bool WatermarkOn() const override { return (steer & 0x02) != 0; }
  tessaly::video::PaneAdjust Adjust(int) const override {
    tessaly::video::PaneAdjust adjust;
    if ((steer & 0x04) != 0) {
      adjust.contrast = steer;
      adjust.brightness = static_cast<int>(steer) - 128;
    }
    return adjust;
  }
  void Present(int, const tessaly::video::FrameInfo&, const std::uint8_t* pixels, int width,
               int height, int strideBytes) override {
    // Touch the first and the last pixel: `height` rows `strideBytes` apart, width * 3 bytes each.
    sum += pixels[0] +
           pixels[static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(strideBytes) +
                  static_cast<std::size_t>(width) * 3 - 1];
  }
  std::uint8_t steer = 0;
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzTarget target;
  static tessaly::video::FrameDecoder ntsc(tessaly::video::VideoStandard::kNtsc, &target);
  static tessaly::video::FrameDecoder pal(tessaly::video::VideoStandard::kPal, &target);
  if (size < tessaly::video::kHeaderLength) return 0;
  target.steer = data[size - 1];
  tessaly::video::FrameDecoder& decoder = (target.steer & 0x08) != 0 ? pal : ntsc;
  decoder.SetChannelCount((target.steer & 0x10) != 0 ? 8 : 16);
  if (decoder.ParseHeader(data)) {
    const std::size_t announced =
        tessaly::video::kHeaderLength + static_cast<std::size_t>(decoder.Note().payloadLength);
    decoder.DisplayFrame(data, announced < size ? announced : size);
  }
  // Whatever the header said, any length the caller may pass.
  decoder.DisplayFrame(data, size);
  return 0;
}
