// One of the 16 video panes of the main window.  It holds no picture itself: the renderer owns
// the pictures (written on the sources' threads) and the pane draws them through `Drawer` when
// the toolkit repaints it.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>

namespace tessaly::shell {

class VideoPane : public QWidget {
  Q_OBJECT

 public:
  using Drawer = std::function<void(int pane, QPainter& painter, const QRect& rect)>;

  VideoPane(int index, QWidget* parent);
  int Index() const { return index_; }
  void SetDrawer(Drawer drawer) { drawer_ = std::move(drawer); }

  // From any thread: asks for a repaint.  Requests that arrive before the last one was served
  // fold into it, so a fast source cannot flood the event queue.
  void RequestRepaint();
  int Repaints() const { return repaints_; }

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
  const int index_;
  Drawer drawer_;
  std::atomic<bool> repaintPending_{false};
  int repaints_ = 0;  // GUI thread
};

}  // namespace tessaly::shell
