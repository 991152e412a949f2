// The simulator's test pictures: each channel shows its number large on its own colour, a block
// that sweeps across the picture and, in a strip at the top, the DVR's clock.  The channel part
// of each picture is encoded once per position of the sweep and kept; the clock strip is encoded
// once per second and per width and spliced in, so streaming costs no encoding per record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/dvrsim/frame_format.h"
#include "tools/dvrsim/jpeg_rows.h"

namespace tessaly::dvrsim {

// Positions of the moving block; one cycle of pictures per channel.
inline constexpr int kSweepPositions = 32;
// Height of the clock strip: three MCU rows.
inline constexpr int kClockStripPixels = 48;
static_assert(kClockStripPixels % kMcuRowPixels == 0, "the strip is spliced in whole MCU rows");
// The clock's glyph geometry: glyph columns from one character to the next (5 inked), lines per
// glyph row, and the edges a viewer may crop and the text keeps clear of.
inline constexpr int kClockAdvance = 7;
inline constexpr int kClockYScale = 3;
inline constexpr int kClockCropPixels = 12;
inline constexpr int kClockMarginPixels = 12;

struct PictureParams {
  int channel = 0;         // 0..15, shown 1-based
  int partner = -1;        // channel of the right half in side-by-side mode, else -1
  int resolutionCode = 0;  // width 720/640/368/320
  VideoStandard standard = VideoStandard::kNtsc;
  int sweepPosition = 0;  // 0..kSweepPositions-1
};

class TestPictureSource {
 public:
  explicit TestPictureSource(int quality = 60) : quality_(quality) {}

  // Appends one baseline JPEG of exactly W x H for the params and clock text to `out`.
  // Returns 1, or 0 when encoding failed.
  int Compose(const PictureParams& params, const std::string& clockText,
              std::vector<std::uint8_t>& out);

  // The text the strip shows for a time: "YYYY/MM/DD HH:MM:SS".
  static std::string ClockText(const ClockFields& time);

  // Renders the picture without encoding (top row first, RGB), for tests and for the disk
  // writer's checks.
  static std::vector<std::uint8_t> Render(const PictureParams& params,
                                          const std::string& clockText);

  // Pictures and clock strips encoded so far; after the first cycle of sweep positions only a
  // new second of the clock costs an encode.
  int encodeCount() const { return encodes_; }

 private:
  using BodyKey = std::tuple<int, int, int, int, int>;
  struct Strip {
    std::string text;
    JpegRows rows;
  };

  const JpegRows* Body(const PictureParams& params);
  const JpegRows* ClockStrip(int width, const std::string& clockText);

  int quality_;
  int encodes_ = 0;
  std::map<BodyKey, JpegRows> bodies_;
  std::map<int, Strip> strips_;                               // by width
  std::vector<const std::vector<std::uint8_t>*> rowScratch_;  // reused, no allocation per picture
};

}  // namespace tessaly::dvrsim
