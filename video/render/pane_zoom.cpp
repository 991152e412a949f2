#include "video/render/pane_zoom.h"

#include <algorithm>
#include <cmath>

namespace tessaly::video {
namespace {

// The start of `size` pixels of a span of `total` beginning at `fraction`, kept inside it.
int StartPixel(double fraction, int size, int total) {
  const int start = static_cast<int>(std::lround(fraction * total));
  return std::clamp(start, 0, total - size);
}

int SpanPixels(double fraction, int total) {
  return std::clamp(static_cast<int>(std::lround(fraction * total)), 1, total);
}

}  // namespace

void PaneZoom::Reset() {
  factor_ = kMinZoom;
  centre_ = ZoomPoint{};
}

ZoomRect PaneZoom::View() const {
  const double span = 1.0 / factor_;
  return ZoomRect{centre_.x - span / 2, centre_.y - span / 2, span, span};
}

PixelRect PaneZoom::Source(int width, int height) const {
  if (width <= 0 || height <= 0) return {};
  if (!Zoomed()) return PixelRect{0, 0, width, height};
  const ZoomRect view = View();
  PixelRect out;
  out.width = SpanPixels(view.width, width);
  out.height = SpanPixels(view.height, height);
  out.left = StartPixel(view.left, out.width, width);
  out.top = StartPixel(view.top, out.height, height);
  return out;
}

ZoomPoint PaneZoom::PictureAt(ZoomPoint at) const {
  const ZoomRect view = View();
  return ZoomPoint{view.left + at.x * view.width, view.top + at.y * view.height};
}

void PaneZoom::ZoomAt(ZoomPoint at, double notches) {
  if (!std::isfinite(notches) || !std::isfinite(at.x) || !std::isfinite(at.y)) return;
  const ZoomPoint anchor = PictureAt(at);
  factor_ = std::clamp(factor_ * std::pow(kZoomPerNotch, notches), kMinZoom, kMaxZoom);
  // The view's new corner puts `anchor` at the same place in the drawing area.
  const double span = 1.0 / factor_;
  centre_.x = anchor.x - at.x * span + span / 2;
  centre_.y = anchor.y - at.y * span + span / 2;
  Clamp();
}

void PaneZoom::PanBy(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const double span = 1.0 / factor_;
  centre_.x -= dx * span;
  centre_.y -= dy * span;
  Clamp();
}

void PaneZoom::Clamp() {
  const double half = 0.5 / factor_;
  centre_.x = std::clamp(centre_.x, half, 1.0 - half);
  centre_.y = std::clamp(centre_.y, half, 1.0 - half);
}

}  // namespace tessaly::video
