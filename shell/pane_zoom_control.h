// The digital zoom of the enlarged pane, on the pane widgets: the wheel zooms in and out about
// the pointer, dragging pans, and a small overview in the corner shows where the view is on the
// whole picture.  Only the pane that fills the video area zooms; leaving that view puts the
// zoom back to the whole picture.  Snapshots, printing and exports take the renderer's whole
// picture and never see the zoom.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>
#include <functional>

#include "video/render/pane_zoom.h"

class QPainter;

namespace tessaly::video {
class Picture;
}

namespace tessaly::shell {

class VideoPane;

class PaneZoomControl : public QObject {
  Q_OBJECT

 public:
  // `enlarged(pane)`: the pane is the one-pane view of a double-clicked pane.
  PaneZoomControl(std::function<bool(int pane)> enlarged, QObject* parent);

  // Takes the wheel and drags of `pane`.
  void Watch(VideoPane* pane);

  // The part of a picture of `size` that `pane` shows; empty when it shows all of it.
  QRect Source(int pane, QSize size);
  // Over the picture area of `pane`, while it is zoomed: the whole picture small, and a frame
  // where the view is.
  void DrawOverview(int pane, QPainter& painter, const QRect& pictureArea,
                    const video::Picture& picture);

  // The pane zoomed, -1 when none; its zoom.
  int ZoomedPane() const { return zoom_.Zoomed() ? pane_ : -1; }
  const video::PaneZoom& Zoom() const { return zoom_; }

  // What the events do, by pane-widget coordinates (tests call them too).  `notches` of the
  // wheel: positive zooms in.
  bool Wheel(VideoPane& pane, QPointF position, double notches);
  bool Press(VideoPane& pane, QPointF position);
  bool Drag(VideoPane& pane, QPointF position);
  void Release();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Forgets the zoom when its pane is no longer enlarged; true when `pane` may zoom.
  bool Check(int pane);
  void Follow(VideoPane& pane);
  static QPointF InArea(const VideoPane& pane, QPointF position);

  std::function<bool(int)> enlarged_;
  video::PaneZoom zoom_;
  int pane_ = -1;
  VideoPane* widget_ = nullptr;
  bool dragging_ = false;
  QPointF dragFrom_;
};

}  // namespace tessaly::shell
