// The renderer's repaint requests, turned into coalesced updates of the pane widgets.
//
// A source thread raises its pane's request flag; the first request of a batch wakes the GUI
// thread by writing an event counter, which costs no allocation and no queued call.  The GUI
// thread takes every raised flag at once and updates those panes, and the toolkit folds the
// updates into one repaint of the window.  The newest picture wins: pictures that arrive before
// the repaint are simply not shown.
#pragma once

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <memory>

#include "link/unique_fd.h"
#include "shell/video_pane.h"
#include "video/render/channel_renderer.h"

namespace tessaly::shell {

class PaneRepaint : public video::RepaintObserver {
 public:
  // On the GUI thread, whose event loop serves the wakeups.
  PaneRepaint();
  ~PaneRepaint() override;
  PaneRepaint(const PaneRepaint&) = delete;
  PaneRepaint& operator=(const PaneRepaint&) = delete;

  // Set on the GUI thread before any picture source runs; read by the sources afterwards.
  void Attach(const std::array<VideoPane*, video::kPaneCount>& panes);
  // Any thread.
  void RepaintPane(int pane) override;
  // Any thread: makes sure the GUI thread looks at the request flags soon.
  void Wake();

 private:
  void Serve();  // GUI thread

  std::array<VideoPane*, video::kPaneCount> panes_{};
  link::UniqueFd wake_;  // eventfd
  std::unique_ptr<QSocketNotifier> notifier_;
  // Up from the first request of a batch until the GUI thread serves it.
  std::atomic<bool> woken_{false};
};

}  // namespace tessaly::shell
