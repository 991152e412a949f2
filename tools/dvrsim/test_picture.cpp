#include "tools/dvrsim/test_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tessaly::dvrsim {
namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost pixel.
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

  // Draws text with each glyph pixel as a scale x scale block; returns the width drawn.
  int Text(int x, int y, const std::string& text, int scale, Rgb colour) {
    int cursor = x;
    for (const char c : text) {
      const auto glyph =
          std::find_if(kGlyphs.begin(), kGlyphs.end(), [c](const Glyph& g) { return g.c == c; });
      if (glyph != kGlyphs.end()) {
        for (int row = 0; row < 7; ++row) {
          for (int col = 0; col < 5; ++col) {
            if (glyph->rows[static_cast<std::size_t>(row)] & (0x10 >> col)) {
              Fill(cursor + col * scale, y + row * scale, scale, scale, colour);
            }
          }
        }
      }
      cursor += 6 * scale;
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
constexpr Rgb kStripColour{16, 16, 16};

void DrawChannelHalf(Canvas& canvas, int x0, int width, int top, int height, int channel) {
  canvas.Fill(x0, top, width, height, kChannelColours[static_cast<std::size_t>(channel & 15)]);
  char number[16];
  std::snprintf(number, sizeof number, "%d", channel + 1);
  const std::string text = number;
  // Digits as large as the half allows: 7 glyph rows in at most 60 % of the height.
  const int byHeight = height * 6 / 10 / 7;
  const int byWidth = (width - 20) / (6 * static_cast<int>(text.size()));
  const int scale = std::max(1, std::min(byHeight, byWidth));
  const int textWidth = 6 * scale * static_cast<int>(text.size()) - scale;
  canvas.Text(x0 + (width - textWidth) / 2, top + (height - 7 * scale) / 3, text, scale, kWhite);
}

void DrawSweep(Canvas& canvas, int width, int height, int position) {
  const int block = 24;
  const int travel = width - 20 - block;
  // Back and forth across the picture, so that the cycle has no jump.
  const int half = kSweepPositions / 2;
  const int step = position % kSweepPositions;
  const int phase = step < half ? step : kSweepPositions - step;
  const int x = 10 + travel * phase / half;
  canvas.Fill(x, height - 20 - block, block, block, kWhite);
}

}  // namespace

std::string TestPictureSource::ClockText(const ClockFields& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::vector<std::uint8_t> TestPictureSource::Render(const PictureSpec& spec,
                                                    const std::string& clockText) {
  const int width = PictureWidth(spec.resolutionCode);
  const int height = PictureHeight(spec.standard);
  Canvas canvas(width, height);
  const int bodyTop = kClockStripPixels;
  const int bodyHeight = height - bodyTop;
  if (spec.partner >= 0) {
    DrawChannelHalf(canvas, 0, width / 2, bodyTop, bodyHeight, spec.channel);
    DrawChannelHalf(canvas, width / 2, width - width / 2, bodyTop, bodyHeight, spec.partner);
  } else {
    DrawChannelHalf(canvas, 0, width, bodyTop, bodyHeight, spec.channel);
  }
  DrawSweep(canvas, width, height, spec.sweepPosition);
  canvas.Fill(0, 0, width, kClockStripPixels, kStripColour);
  // The client crops 10 to 12 lines at the top; the text sits below that.
  if (!clockText.empty()) canvas.Text(16, 14, clockText, 2, kWhite);
  return canvas.Take();
}

const JpegRows* TestPictureSource::Body(const PictureSpec& spec) {
  const BodyKey key{spec.channel, spec.partner, spec.resolutionCode,
                    spec.standard == VideoStandard::kPal ? 1 : 0,
                    spec.sweepPosition % kSweepPositions};
  const auto found = bodies_.find(key);
  if (found != bodies_.end()) return &found->second;
  const auto rgb = Render(spec, "");
  JpegRows rows;
  if (!EncodeJpegRows(rgb, PictureWidth(spec.resolutionCode), PictureHeight(spec.standard),
                      quality_, rows)) {
    return nullptr;
  }
  return &bodies_.emplace(key, std::move(rows)).first->second;
}

const JpegRows* TestPictureSource::ClockStrip(int width, const std::string& clockText) {
  Strip& strip = strips_[width];
  if (strip.text == clockText && !strip.rows.rows.empty()) return &strip.rows;
  Canvas canvas(width, kClockStripPixels);
  canvas.Fill(0, 0, width, kClockStripPixels, kStripColour);
  canvas.Text(16, 14, clockText, 2, kWhite);
  const auto rgb = canvas.Take();
  if (!EncodeJpegRows(rgb, width, kClockStripPixels, quality_, strip.rows)) {
    strip.text.clear();
    return nullptr;
  }
  strip.text = clockText;
  return &strip.rows;
}

int TestPictureSource::Compose(const PictureSpec& spec, const std::string& clockText,
                               std::vector<std::uint8_t>& out) {
  const JpegRows* body = Body(spec);
  const JpegRows* strip = ClockStrip(PictureWidth(spec.resolutionCode), clockText);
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
