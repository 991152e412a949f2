// RecordingSwitch: the one record operation the main window calls, routed by its view mode to the
// recorder that the current view feeds: ScanDisk (mode 2) records what the disk reader plays,
// every other mode what the DVR streams.
//
// Threads: the GUI thread calls Toggle and IsRecording; SetConnected may come from the session's
// threads (it is an atomic).
#pragma once

#include <atomic>

#include "link/command_packet.h"
#include "media/local_recorder.h"

namespace tessaly::media {

class RecordingSwitch {
 public:
  RecordingSwitch(LocalRecorder& networkRecorder, LocalRecorder& diskRecorder)
      : network_(networkRecorder), disk_(diskRecorder) {}

  // The main window's connected state; the network recorder has no stream while it is false.
  void SetConnected(bool connected) { connected_.store(connected); }
  bool Connected() const { return connected_.load(); }

  // The record button: ask IsRecording(mode), then Toggle(that answer, mode).  `stop` true closes
  // the recording of the mode, false opens one.  Without a connection the network side does
  // nothing.  True when that recorder records afterwards.
  bool Toggle(bool stop, link::ViewMode mode);
  // ScanDisk: the disk recorder.  Any other mode: true while not connected (so that pressing the
  // button then only shows the idle state again), else the network recorder.
  bool IsRecording(link::ViewMode mode) const;

  // The session ended: a network recording has no stream any more and is closed.
  void SessionEnded();

 private:
  LocalRecorder& network_;
  LocalRecorder& disk_;
  std::atomic<bool> connected_{false};
};

}  // namespace tessaly::media
