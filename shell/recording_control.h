// The "Save video stream to PC's HDD" button: local recording into .dvr files, routed by the view
// to the recorder that view feeds, with its tooltip and the "Local" indicator.
#pragma once

#include <QObject>
#include <functional>

#include "link/command_packet.h"
#include "media/local_recorder.h"
#include "media/record_queue.h"
#include "media/recording_switch.h"

namespace tessaly::shell {

class CIconButton;
class CLedButton;
class MessageRelay;

class RecordingControl final : public QObject, public media::RecorderObserver {
  Q_OBJECT

 public:
  using ViewSource = std::function<link::ViewMode()>;

  RecordingControl(CIconButton& button, CLedButton& led, MessageRelay& messages, ViewSource view,
                   QObject* parent);
  ~RecordingControl() override;

  // What the AV receiver appends to: a queue in front of the network recorder, so the receive
  // thread never waits on the disk.
  media::RecordQueue& NetworkTap() { return networkQueue_; }
  media::LocalRecorder& NetworkRecorder() { return network_; }
  // What the disk reader appends to.
  media::LocalRecorder& DiskRecorder() { return disk_; }
  // What the disk scanner appends to: a queue in front of the disk recorder, so the scan thread
  // never waits on the recording folder's disk.
  media::RecordQueue& DiskTap() { return diskQueue_; }
  // The ScanDisk page was hidden: its recording stops after what was queued, and the button
  // shows the idle state again.
  void StopDiskRecording();
  void SetFolder(const std::string& folder);
  // The button: starts a recording of the current view's source, or stops the running one.
  void Toggle();
  // The session came up or ended; an ended session closes the network recording.
  void SetConnected(bool connected);
  // Stops every recording (window destruction).
  void Stop();

  // media::RecorderObserver (any thread).
  void ShowMessage(const media::RecorderMessage& message) override;
  void RecordingStopped(const media::RecorderMessage& message) override;

 private:
  void ShowState(bool recording);

  CIconButton& button_;
  CLedButton& led_;
  MessageRelay& messages_;
  ViewSource view_;
  media::LocalRecorder network_;
  media::LocalRecorder disk_;
  media::RecordingSwitch switch_{network_, disk_};
  // Declared after the recorder it writes to, so its writer ends first.
  media::RecordQueue networkQueue_{network_};
  media::RecordQueue diskQueue_{disk_};
};

}  // namespace tessaly::shell
