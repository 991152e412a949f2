// A picture scaled by nearest pixel for one place on screen, kept from paint to paint.
//
// A pane repaints at the stream's frame rate at the same size: the source column and line of
// every target pixel are worked out once per pair of sizes, and the scaled pixels go straight
// onto the painter's surface (a window's backing store, an image) or, where that cannot give the
// same pixels, into a buffer in the painter's native 32-bit format that is rewritten in place and
// then drawn: no allocation and no division per pixel.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

namespace tessaly::video {

class Picture;
struct BgrView;

class StretchBuffer {
 public:
  // Draws `source` of `picture` (empty: all of it; clamped to the picture) stretched into
  // `target`: target pixel (x, y) shows source pixel (x * source width / target width,
  // y * source height / target height), truncated, counted from the source's corner.
  void Draw(QPainter& painter, const Picture& picture, const QRect& target,
            const QRect& source = QRect());

 private:
  // Makes the tables fit the part `from` of the source and the target.
  void PrepareTables(const BgrView& source, const QRect& from, int targetWidth, int targetHeight);
  // Scales the part `part` of the target (target coordinates) into `out`, the place of the
  // part's top-left pixel, with lines `outStride` bytes apart.
  void Scale(const BgrView& source, const QRect& part, std::uint8_t* out,
             std::size_t outStride) const;
  // Scales straight onto the painter's surface when that gives the same pixels as drawing the
  // scaled buffer (a raster image of opaque 32-bit pixels, moved but not scaled, no clip of the
  // painter's own): one pass over the target instead of two.  False: nothing was drawn.
  bool DrawOntoSurface(QPainter& painter, const BgrView& source, const QRect& target);

  QImage scaled_;  // RGB32, the target's size
  // Byte offset of each target column's source pixel within a source line.
  std::vector<std::uint32_t> sourceColumnBytes_;
  // Source line of each target line.
  std::vector<int> sourceLines_;
  QRect from_;  // the part of the source the tables are for
  // Target columns, from the left, whose source pixel can be read as 4 bytes within its line
  // (lines of `sourceStrideBytes_` bytes).
  int wideColumns_ = 0;
  int sourceStrideBytes_ = -1;
};

}  // namespace tessaly::video
