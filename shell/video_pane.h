// One of the 16 video panes of the main window.  It holds no picture itself: the renderer owns
// the pictures (written on the sources' threads) and the pane draws them through `Drawer` when
// the toolkit repaints it, with the pane's own paint cache and snapshot so that a paint sets
// nothing up anew.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>

#include "video/render/channel_renderer.h"
#include "video/render/pane_painter.h"

namespace tessaly::shell {

class PaneRepaint;

class VideoPane : public QWidget {
  Q_OBJECT

 public:
  using Drawer = std::function<void(int pane, QPainter& painter, const QRect& rect)>;

  VideoPane(int index, QWidget* parent);
  int Index() const { return index_; }
  void SetDrawer(Drawer drawer) { drawer_ = std::move(drawer); }

  // From any thread: asks for a repaint.  Requests that arrive before the last one was served
  // fold into it, so a fast source cannot flood the event queue.  With a PaneRepaint attached,
  // a request is a flag and, for the first of a batch, one wakeup of the GUI thread.
  void RequestRepaint();
  int Repaints() const { return repaints_; }

  // GUI thread: what the drawer paints this pane with.
  video::PaneCache& PaintCache() { return paintCache_; }
  video::PaneSnapshot& Snapshot() { return snapshot_; }

 signals:
  void Clicked(int index);
  void DoubleClicked(int index);
  void MenuRequested(int index, QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class PaneRepaint;
  // Set by PaneRepaint::Attach before any source runs; read by the sources afterwards.
  void SetRepaintHub(PaneRepaint* hub) { hub_.store(hub, std::memory_order_release); }
  // GUI thread: true once per batch of requests; the request flag is down again afterwards.
  bool TakeRepaintRequest() { return repaintPending_.exchange(false, std::memory_order_acq_rel); }

  const int index_;
  Drawer drawer_;
  std::atomic<bool> repaintPending_{false};
  std::atomic<PaneRepaint*> hub_{nullptr};
  int repaints_ = 0;  // GUI thread
  video::PaneCache paintCache_;
  video::PaneSnapshot snapshot_;
};

}  // namespace tessaly::shell
