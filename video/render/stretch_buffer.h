// A picture scaled by nearest pixel for one place on screen, kept from paint to paint.
//
// A pane repaints at the stream's frame rate at the same size: the source column and line of
// every target pixel are worked out once per pair of sizes, and the scaled pixels go straight
// onto the painter's surface (a window's backing store, an image) or, where that cannot give the
// same pixels, into a buffer in the painter's native 32-bit format that is rewritten in place and
// then drawn: no allocation and no division per pixel.  Where the processor has byte shuffles
// (SSSE3) four target pixels are placed at a time; the pixels are the same either way.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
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

  // Whether the scaling may use the processor's byte shuffles where it has them (the default).
  // For tests and benches, which compare the two ways; set while no stretch runs.
  static void SetVectorScaling(bool allowed);
  static bool VectorScaling();

 private:
  // Four target columns 4q .. 4q + 3 at once: each pair of columns takes its two source pixels
  // from the 16 bytes that start at the pair's first pixel (`first`, `second`: byte offsets in a
  // source line), and the masks move their bytes into place (0x80: a byte left zero).
  struct Quad {
    std::array<std::uint8_t, 16> firstMask;
    std::array<std::uint8_t, 16> secondMask;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
  };
  // Scales the target columns [left, right] of one line from source line `in` into `line`, the
  // place of column `left`.
  void ScaleLine(const std::uint8_t* in, std::uint32_t* line, int left, int right,
                 bool vector) const;
  // Rebuilds quads_ for the column table and a source line of `strideBytes` bytes.
  void PrepareQuads(int strideBytes);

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
  // The quads of the target's first columns, as far as each pair's 16 bytes lie within its line
  // and hold both of its pixels (a picture shrunk by up to four times has them all, beyond that few
  // or none).
  std::vector<Quad> quads_;
};

}  // namespace tessaly::video
