// The main window's fullscreen view: the video area fills the screen and the controls are out of
// sight until the pointer nears an edge of the screen; they go again once the pointer is back
// over the video.  The controls keep their own visibility meanwhile (a black backdrop between
// them and the panes covers them), so whatever shows or hides them while they are out of sight
// is kept.  GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QWidget;

namespace tessaly::shell {

// Within this many pixels of an edge the pointer brings the controls back.
inline constexpr int kRevealEdgePx = 4;
// The controls go again once the pointer is this far inside the video area.
inline constexpr int kConcealInsetPx = 8;

// Whether the pointer at `pos` (window coordinates) is near an edge of a window of `size`.
bool NearEdge(QSize size, QPoint pos);

class FullscreenView : public QObject {
  Q_OBJECT

 public:
  // `relayout` places the controls and panes again after the video area changed; `videoArea` is
  // the video area while the controls are shown.  The panes are kept above the backdrop.
  FullscreenView(QWidget& window, std::vector<QWidget*> panes, std::function<void()> relayout,
                 std::function<QRect()> videoArea);

  void Toggle();
  void Enter();
  void Leave();
  bool IsOn() const { return on_; }
  // Fullscreen and the controls out of sight: the video area is the whole window.
  bool ControlsHidden() const { return on_ && !revealed_; }
  // The pointer moved to `pos` (window coordinates).
  void PointerAt(QPoint pos);
  // The widget that covers the controls while they are out of sight.
  const QWidget* Backdrop() const { return backdrop_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetRevealed(bool revealed);
  void TrackPanes(bool on);

  QWidget& window_;
  std::vector<QWidget*> panes_;
  std::function<void()> relayout_;
  std::function<QRect()> videoArea_;
  QWidget* backdrop_ = nullptr;
  bool on_ = false;
  bool revealed_ = false;
  QRect normalGeometry_;
  std::vector<bool> paneTracking_;  // the panes' own mouse tracking, restored on leaving
};

}  // namespace tessaly::shell
