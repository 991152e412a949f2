// The digital zoom of the enlarged pane: how far in it is, where the view sits on the picture,
// and the rectangle of the picture that the pane shows.  Positions are fractions of the picture
// (0..1 across, 0..1 down) and of the area the picture is drawn into, so the zoom holds when the
// stream's picture size or the window's size changes.  Plain arithmetic; the window feeds it
// wheel turns and drags.
#pragma once

namespace tessaly::video {

inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 8.0;
// One notch of a mouse wheel (120 eighths of a degree) zooms by this factor.
inline constexpr double kZoomPerNotch = 1.25;

struct ZoomPoint {
  double x = 0.5;
  double y = 0.5;
};

// A rectangle in fractions of the picture.
struct ZoomRect {
  double left = 0.0;
  double top = 0.0;
  double width = 1.0;
  double height = 1.0;
};

// A rectangle in picture pixels, right and bottom exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class PaneZoom {
 public:
  double Factor() const { return factor_; }
  bool Zoomed() const { return factor_ > kMinZoom; }
  ZoomPoint Centre() const { return centre_; }
  // Back to the whole picture.
  void Reset();

  // The part of the picture in view: 1 / Factor() of its width and height, inside the picture.
  ZoomRect View() const;
  // The same in pixels of a width x height picture: at least one pixel, never outside it.  The
  // whole picture when not zoomed (or for a size that is not positive: all zero).
  PixelRect Source(int width, int height) const;
  // The picture point drawn at `at` (a fraction of the drawing area).
  ZoomPoint PictureAt(ZoomPoint at) const;

  // A wheel turn of `notches` (positive zooms in; fractions come from fine-grained wheels) with
  // the pointer at `at`: the picture point under the pointer stays under it, unless the view
  // would leave the picture, which it never does.  The factor stays within 1..8.
  void ZoomAt(ZoomPoint at, double notches);
  // A drag by (dx, dy) fractions of the drawing area: the picture follows the pointer, as far as
  // the view stays on the picture.
  void PanBy(double dx, double dy);

 private:
  void Clamp();

  double factor_ = kMinZoom;
  ZoomPoint centre_;
};

}  // namespace tessaly::video
