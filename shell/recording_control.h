// The "Save video stream to PC's HDD" button: local recording of the live stream into .dvr files,
// its tooltip and the "Local" indicator.
#pragma once

#include <QObject>

#include "media/local_recorder.h"

namespace tessaly::shell {

class CIconButton;
class CLedButton;
class MessageRelay;

class RecordingControl final : public QObject, public media::RecorderObserver {
  Q_OBJECT

 public:
  RecordingControl(CIconButton& button, CLedButton& led, MessageRelay& messages, QObject* parent);
  ~RecordingControl() override;

  media::LocalRecorder& Recorder() { return recorder_; }
  void SetFolder(const std::string& folder) { recorder_.SetFolder(folder); }
  // The button: starts a recording, or stops the running one.
  void Toggle();
  // Stops a running recording (disconnect, shutdown).
  void Stop();

  // media::RecorderObserver (any thread).
  void ShowMessage(const media::RecorderMessage& message) override;
  void RecordingStopped(const media::RecorderMessage& message) override;

 private:
  void ShowState(bool recording);

  CIconButton& button_;
  CLedButton& led_;
  MessageRelay& messages_;
  media::LocalRecorder recorder_;
};

}  // namespace tessaly::shell
