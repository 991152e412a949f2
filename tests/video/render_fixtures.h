// Shared pieces of the picture, renderer and pane drawing tests: a GUI application for the tests
// that need fonts, decoded blocks whose pixels tell where they came from, and a repaint recorder.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "video/render/channel_renderer.h"
#include "video/render/picture.h"

namespace tessaly::video::testing {

// Fonts need a QGuiApplication; the offscreen platform needs no display.
inline void EnsureGuiApp() {
  static int argc = 1;
  static char name[] = "render_test";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
  }
}

struct Bgr {
  int b = 0;
  int g = 0;
  int r = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

// A decoder-style block: 24-bit, rows bottom-up, no padding.  The pixel on top-down line y,
// column x is (blue x & 0xFF, green y & 0xFF, red `tag`), so a picture made from it tells which
// line, column and record it came from.
inline std::vector<std::uint8_t> BottomUpBlock(int width, int height, int tag = 0) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int row = height - 1 - y;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &block[(static_cast<std::size_t>(row) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x & 0xFF);
      p[1] = static_cast<std::uint8_t>(y & 0xFF);
      p[2] = static_cast<std::uint8_t>(tag);
    }
  }
  return block;
}

inline Bgr PixelAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.image().constScanLine(y) + static_cast<std::size_t>(x) * 3;
  return {p[0], p[1], p[2]};
}

inline Bgr PixelAt(const QImage& image, int x, int y) {
  const QRgb rgb = image.pixel(x, y);
  return {qBlue(rgb), qGreen(rgb), qRed(rgb)};
}

inline Picture SolidPicture(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return Picture(image);
}

class RecordingRepaints final : public RepaintObserver {
 public:
  void RepaintPane(int pane) override { counts[static_cast<std::size_t>(pane)].fetch_add(1); }
  int Count(int pane) const { return counts[static_cast<std::size_t>(pane)].load(); }
  int Total() const {
    int total = 0;
    for (const auto& count : counts) total += count.load();
    return total;
  }
  void Clear() {
    for (auto& count : counts) count.store(0);
  }
  std::array<std::atomic<int>, kPaneCount> counts{};
};

}  // namespace tessaly::video::testing
