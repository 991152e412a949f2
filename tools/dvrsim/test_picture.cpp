#include "tools/dvrsim/test_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tessaly::dvrsim {
namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost pixel.
constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
struct Glyph {
  char c;
  std::array<std::uint8_t, 7> rows;
};
constexpr std::array<Glyph, 14> kGlyphs = {{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
}};

struct Rgb {
  std::uint8_t r, g, b;
};

// Sixteen distinct, mid-bright backgrounds so that a misrouted channel is seen at once.
constexpr std::array<Rgb, 16> kChannelColours = {{
    {160, 40, 40},
    {40, 140, 40},
    {40, 60, 170},
    {150, 130, 30},
    {130, 40, 140},
    {30, 130, 140},
    {180, 90, 30},
    {90, 90, 90},
    {100, 30, 60},
    {60, 110, 30},
    {30, 80, 110},
    {120, 100, 70},
    {80, 40, 150},
    {150, 60, 100},
    {50, 120, 90},
    {110, 110, 150},
}};

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), rgb_(static_cast<std::size_t>(width * height) * 3, 0) {}

  void Fill(int x0, int y0, int w, int h, Rgb colour) {
    const int x1 = std::min(width_, x0 + w);
    const int y1 = std::min(height_, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y) {
      for (int x = std::max(0, x0); x < x1; ++x) {
        std::uint8_t* p = &rgb_[static_cast<std::size_t>(y * width_ + x) * 3];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
      }
    }
  }

  // Draws text with each glyph pixel as an xScale x yScale block, glyphs `advance` glyph
  // columns apart (5 inked, the rest space); returns the width drawn.
  int Text(int x, int y, const std::string& text, int xScale, int yScale, int advance, Rgb colour) {
    int cursor = x;
    for (const char c : text) {
      const auto glyph =
          std::find_if(kGlyphs.begin(), kGlyphs.end(), [c](const Glyph& g) { return g.c == c; });
      if (glyph != kGlyphs.end()) {
        for (int row = 0; row < kGlyphRows; ++row) {
          for (int col = 0; col < kGlyphColumns; ++col) {
            if (glyph->rows[static_cast<std::size_t>(row)] & (0x10 >> col)) {
              Fill(cursor + col * xScale, y + row * yScale, xScale, yScale, colour);
            }
          }
        }
      }
      cursor += advance * xScale;
    }
    return cursor - x;
  }

  std::vector<std::uint8_t> Take() { return std::move(rgb_); }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> rgb_;
};

constexpr Rgb kWhite{240, 240, 240};
constexpr int kSweepBandPixels = 52;  // the sweep's track and the lines below it
constexpr int kSweepMarginPixels = 16;
constexpr Rgb kStripColour{16, 16, 16};

// How many picture columns make one square pixel once a viewer shows `width` x `pictureHeight`
// at 4:3, rounded: 2 for the full widths 720 and 640 of a 240-line picture, 1 for the narrow
// ones and for one half of a side-by-side picture.
int SquarePixelColumns(int width, int pictureHeight) {
  return std::max(1, (width * 3 + pictureHeight * 2) / (pictureHeight * 4));
}

void DrawChannelHalf(Canvas& canvas, int x0, int width, int top, int height, int pictureHeight,
                     int channel) {
  canvas.Fill(x0, top, width, height, kChannelColours[static_cast<std::size_t>(channel & 15)]);
  char number[16];
  std::snprintf(number, sizeof number, "%d", channel + 1);
  const std::string text = number;
  // Digits as large as the half allows: 7 glyph rows in 80 % of the band between the clock and
  // the sweep, widened so that they keep their shape on screen.
  const int glyphs = static_cast<int>(text.size());
  const int digitsHeight = height - kSweepBandPixels;
  const int yScale = std::max(1, digitsHeight * 8 / 10 / kGlyphRows);
  const int byWidth = std::max(1, (width - 20) / (6 * glyphs));
  const int xScale = std::min(byWidth, yScale * SquarePixelColumns(width, pictureHeight));
  const int textWidth = 6 * xScale * glyphs - xScale;
  canvas.Text(x0 + (width - textWidth) / 2, top + (digitsHeight - kGlyphRows * yScale) / 2, text,
              xScale, yScale, 6, kWhite);
}

// The sweep: a light block running back and forth in a dark track of its own at the bottom, so
// that it reads as the moving mark and not as part of the digits, clear of the lines a viewer
// crops there.
void DrawSweep(Canvas& canvas, int width, int height, int position) {
  const int trackHeight = 24;
  const int trackTop = height - 22 - trackHeight;
  const int blockHeight = trackHeight - 8;
  const int blockWidth = 2 * blockHeight * SquarePixelColumns(width, height);
  const int travel = width - 2 * kSweepMarginPixels - blockWidth;
  canvas.Fill(kSweepMarginPixels - 4, trackTop, width - 2 * kSweepMarginPixels + 8, trackHeight,
              kStripColour);
  const int half = kSweepPositions / 2;
  const int step = position % kSweepPositions;
  const int phase = step < half ? step : kSweepPositions - step;  // no jump when the cycle ends
  const int x = kSweepMarginPixels + travel * phase / half;
  canvas.Fill(x, trackTop + 4, blockWidth, blockHeight, kWhite);
}

// The clock strip: light digits on a dark band, as wide as the picture allows.  A viewer shows a
// 720 x 240 picture at 4:3, squeezing it about three times more across than down, and often in
// a pane a third of the picture's width; so the glyphs are stretched across (up to 5 pixels per
// glyph column), 21 lines high, and two glyph columns apart, which keeps every digit apart
// after the squeeze.  A viewer crops up to 12 lines and 10 columns at the edges; the text keeps
// clear of them.
void DrawClock(Canvas& canvas, int width, const std::string& clockText) {
  canvas.Fill(0, 0, width, kClockStripPixels, kStripColour);
  const int glyphs = std::max(1, static_cast<int>(clockText.size()));
  const int xScale = std::max(1, (width - 2 * kClockMarginPixels) / (kClockAdvance * glyphs));
  const int textWidth = kClockAdvance * xScale * glyphs - (kClockAdvance - kGlyphColumns) * xScale;
  const int textHeight = kGlyphRows * kClockYScale;
  const int top = kClockCropPixels + (kClockStripPixels - kClockCropPixels - textHeight) / 2;
  canvas.Text((width - textWidth) / 2, top, clockText, xScale, kClockYScale, kClockAdvance, kWhite);
}

}  // namespace

std::string TestPictureSource::ClockText(const ClockFields& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::vector<std::uint8_t> TestPictureSource::Render(const PictureParams& params,
                                                    const std::string& clockText) {
  const int width = PictureWidth(params.resolutionCode);
  const int height = PictureHeight(params.standard);
  Canvas canvas(width, height);
  const int bodyTop = kClockStripPixels;
  const int bodyHeight = height - bodyTop;
  if (params.partner >= 0) {
    DrawChannelHalf(canvas, 0, width / 2, bodyTop, bodyHeight, height, params.channel);
    DrawChannelHalf(canvas, width / 2, width - width / 2, bodyTop, bodyHeight, height,
                    params.partner);
  } else {
    DrawChannelHalf(canvas, 0, width, bodyTop, bodyHeight, height, params.channel);
  }
  DrawSweep(canvas, width, height, params.sweepPosition);
  DrawClock(canvas, width, clockText);
  return canvas.Take();
}

const JpegRows* TestPictureSource::Body(const PictureParams& params) {
  const BodyKey key{params.channel, params.partner, params.resolutionCode,
                    params.standard == VideoStandard::kPal ? 1 : 0,
                    params.sweepPosition % kSweepPositions};
  const auto found = bodies_.find(key);
  if (found != bodies_.end()) return &found->second;
  const auto rgb = Render(params, "");
  JpegRows rows;
  ++encodes_;
  if (!EncodeJpegRows(rgb, PictureWidth(params.resolutionCode), PictureHeight(params.standard),
                      quality_, rows)) {
    return nullptr;
  }
  return &bodies_.emplace(key, std::move(rows)).first->second;
}

const JpegRows* TestPictureSource::ClockStrip(int width, const std::string& clockText) {
  Strip& strip = strips_[width];
  if (strip.text == clockText && !strip.rows.rows.empty()) return &strip.rows;
  Canvas canvas(width, kClockStripPixels);
  DrawClock(canvas, width, clockText);
  const auto rgb = canvas.Take();
  ++encodes_;
  if (!EncodeJpegRows(rgb, width, kClockStripPixels, quality_, strip.rows)) {
    strip.text.clear();
    return nullptr;
  }
  strip.text = clockText;
  return &strip.rows;
}

int TestPictureSource::Compose(const PictureParams& params, const std::string& clockText,
                               std::vector<std::uint8_t>& out) {
  const JpegRows* body = Body(params);
  const JpegRows* strip = ClockStrip(PictureWidth(params.resolutionCode), clockText);
  if (body == nullptr || strip == nullptr) return 0;
  std::vector<const std::vector<std::uint8_t>*>& rows = rowScratch_;
  rows.clear();
  for (std::size_t i = 0; i < body->rows.size(); ++i) {
    rows.push_back(i < strip->rows.size() ? &strip->rows[i] : &body->rows[i]);
  }
  JoinJpegRows(body->header, rows, out);
  return 1;
}

}  // namespace tessaly::dvrsim
