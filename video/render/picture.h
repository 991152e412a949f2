// A 24-bit picture in memory: three bytes per pixel in the order blue, green, red, rows top-down.
//
// Built on QImage (Format_BGR888), so a copy of a Picture is cheap and shares its pixels until one
// of the two is written (implicit sharing); a finished Picture can be handed to another thread by
// value.  Writers reuse their own pixel buffer when it is not shared and has the right size, so a
// picture rewritten every frame allocates only when its size changes or a reader still holds the
// previous pixels (a reader holds at most one buffer at a time; see spares_).
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <string_view>

class QPainter;

namespace tessaly::video {

class StretchBuffer;

// Read-only view of a picture's pixels (for encoders such as the JPEG writer).
struct BgrView {
  const std::uint8_t* pixels = nullptr;  // top row first
  int width = 0;
  int height = 0;
  int strideBytes = 0;
};

// Where a caption's text mask lands on a picture (picture coordinates; may reach above the top).
struct CaptionPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;  // the font's cell height: number of characters + 1
};

class Picture {
 public:
  Picture() = default;
  // A copy shares the pixels only: the buffer a writer keeps aside stays with it, so a reader's
  // copy (a painter's snapshot) never pins both of the writer's buffers.
  Picture(const Picture& other) : image_(other.image_) {}
  Picture& operator=(const Picture& other) {
    image_ = other.image_;
    return *this;
  }
  Picture(Picture&&) noexcept = default;
  Picture& operator=(Picture&&) noexcept = default;
  ~Picture() = default;
  // Takes `image` (converted to 24-bit blue-green-red when it is in another format).
  explicit Picture(const QImage& image);

  bool IsValid() const { return !image_.isNull(); }
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  const QImage& image() const { return image_; }
  BgrView View() const;
  // True when both share one pixel buffer.
  bool SharesPixelsWith(const Picture& other) const;

  // From a 24-bit bottom-up block (row 0 of `pixels` is the picture's bottom line) with rows of
  // `strideBytes` bytes (0: width * 3).  Returns 0 and leaves the picture unchanged for a size
  // that is not positive.
  int CreateFromBottomUp(const std::uint8_t* pixels, int width, int height, int strideBytes = 0);
  // The same, taking only the rectangle (left, top, right, bottom) of the block, measured from
  // the picture's top-left corner, right and bottom exclusive, each clamped to the block: one
  // pass for "make the picture, then crop it".  Returns 0 when the rectangle is empty.
  int CreateFromBottomUp(const std::uint8_t* pixels, int width, int height, int strideBytes,
                         QRect crop);

  // Crops (left, top, right, bottom; right and bottom exclusive, clamped) into `out`.  Returns 0
  // and makes `out` invalid when the rectangle is empty.
  int CropInto(Picture& out, int left, int top, int right, int bottom) const;
  // Pixels of `other` into this picture's own buffer.
  void CopyFrom(const Picture& other);
  // Nearest-neighbour resample into `out`: source pixel = destination pixel * source size /
  // destination size, truncated.  Equal sizes give a plain copy.  Returns 0 for a size that is
  // not positive or an invalid source.
  int ResampleInto(Picture& out, int width, int height) const;

  // Stamps "%s %s" of `title` and `timeText` (at most 127 characters) in black: the text is
  // rendered in Impact (or what the font system puts in its place) with a character cell height of
  // the number of characters + 1; every picture pixel under a lit pixel of the text's mask becomes
  // black.  The mask's left column lies on picture column 5 and its bottom line on line 25; mask
  // lines above the top edge are cut off.
  void StampCaption(std::string_view title, std::string_view timeText);
  // The placement StampCaption uses for `text` (already joined).
  static CaptionPlacement CaptionPlacementFor(std::string_view text);

  // Draws the picture stretched into `target`, colour on colour: nearest pixel, no smoothing
  // (target pixel = source pixel * target size / source size, truncated).  `buffer` keeps the
  // scaling from paint to paint; the first form makes one for this paint.
  void DrawStretched(QPainter& painter, const QRect& target, StretchBuffer& buffer) const;
  void DrawStretched(QPainter& painter, const QRect& target) const;

 private:
  // Makes image_ a writable width x height buffer, reusing it when it is unshared and fits.
  bool Prepare(int width, int height);

  // Puts `image` among the spares: in place of an empty one, else of one whose size the most
  // spares share.
  void Park(QImage image);

  QImage image_;
  // Buffers set aside, for when their size comes back or a reader has let go of them.  A stream
  // that alternates between two sizes while a painter holds one buffer at a time needs two of
  // each size: with image_ that is three spares.
  std::array<QImage, 3> spares_;
};

}  // namespace tessaly::video
