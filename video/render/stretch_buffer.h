// A picture scaled by nearest pixel for one place on screen, kept from paint to paint.
//
// A pane repaints at the stream's frame rate at the same size: the source column and line of
// every target pixel are worked out once per pair of sizes, and the scaled pixels go into a buffer
// in the painter's native 32-bit format that is rewritten in place, so a paint costs one pass over
// the target and one copy to the surface, no allocation and no division per pixel.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

namespace tessaly::video {

class Picture;

class StretchBuffer {
 public:
  // Draws `picture` stretched into `target`: target pixel (x, y) shows source pixel
  // (x * source width / target width, y * source height / target height), truncated.
  void Draw(QPainter& painter, const Picture& picture, const QRect& target);

 private:
  // Makes the tables and the buffer fit; false when the buffer cannot be had.
  bool Prepare(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

  QImage scaled_;  // RGB32, the target's size
  // Byte offset of each target column's source pixel within a source line.
  std::vector<std::uint32_t> sourceColumnBytes_;
  // Source line of each target line.
  std::vector<int> sourceLines_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  // Target columns, from the left, whose source pixel can be read as 4 bytes within its line
  // (lines of `sourceStrideBytes_` bytes).
  int wideColumns_ = 0;
  int sourceStrideBytes_ = -1;
};

}  // namespace tessaly::video
