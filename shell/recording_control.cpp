#include "shell/recording_control.h"

#include <QMetaObject>
#include <chrono>

#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "i18n/string_ids.h"
#include "shell/message_relay.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

RecordingControl::RecordingControl(CIconButton& button, CLedButton& led, MessageRelay& messages,
                                   ViewSource view, QObject* parent)
    : QObject(parent), button_(button), led_(led), messages_(messages), view_(std::move(view)) {
  network_.SetObserver(this);
  disk_.SetObserver(this);
  // The disk did not keep up with the stream: the queue has stopped the recording.
  networkQueue_.SetOverflow([this] { RecordingStopped(media::recorder_messages::kWriteFailed); });
  diskQueue_.SetOverflow([this] { RecordingStopped(media::recorder_messages::kWriteFailed); });
}

RecordingControl::~RecordingControl() {
  Stop();
  network_.SetObserver(nullptr);
  disk_.SetObserver(nullptr);
}

void RecordingControl::SetFolder(const std::string& folder) {
  network_.SetFolder(folder);
  disk_.SetFolder(folder);
}

void RecordingControl::Toggle() {
  const link::ViewMode mode = view_ ? view_() : link::ViewMode::kLive;
  // A stop still queued behind the stream's records is done before a new recording starts.
  constexpr std::chrono::milliseconds kDrainWait{1000};
  if (mode != link::ViewMode::kScanDisk) networkQueue_.WaitDrained(kDrainWait);
  const bool recording = switch_.Toggle(switch_.IsRecording(mode), mode);
  ShowState(recording);
}

void RecordingControl::SetConnected(bool connected) {
  if (connected) {
    switch_.SetConnected(true);
    return;
  }
  const bool wasRecording = network_.IsRecording();
  // The network recording has no stream any more; it is closed behind the records already
  // queued, on the queue's writer, so a stalled disk does not hold the window up.
  switch_.SetConnected(false);
  networkQueue_.StopLater();
  if (wasRecording) ShowState(disk_.IsRecording());
}

void RecordingControl::StopDiskRecording() {
  if (!disk_.IsRecording()) return;
  diskQueue_.StopLater();
  diskQueue_.WaitDrained(std::chrono::milliseconds(2000));
  disk_.Toggle(media::RecordAction::kStop);
  ShowState(false);
}

void RecordingControl::Stop() {
  const bool wasRecording = network_.IsRecording() || disk_.IsRecording();
  networkQueue_.StopLater();
  diskQueue_.StopLater();
  networkQueue_.WaitDrained(std::chrono::milliseconds(2000));
  diskQueue_.WaitDrained(std::chrono::milliseconds(2000));
  network_.Toggle(media::RecordAction::kStop);
  disk_.Toggle(media::RecordAction::kStop);
  if (wasRecording) ShowState(false);
}

void RecordingControl::ShowState(bool recording) {
  const QString icon = recording ? QStringLiteral("record_stop") : QStringLiteral("record");
  button_.SetIconPair(skin::Icon(icon, skin::kIconHover), skin::Icon(icon, skin::kIconIdle));
  button_.setProperty("tooltipId",
                      recording ? strings::kTipStopRecording : strings::kTipStartRecording);
  button_.SetTip(UiText(recording ? strings::kTipStopRecording : strings::kTipStartRecording),
                 true);
  led_.SetLedState(recording ? 1 : 0);
}

void RecordingControl::ShowMessage(const media::RecorderMessage& message) {
  messages_.Post(UiText(message.stringId, message.text));
}

void RecordingControl::RecordingStopped(const media::RecorderMessage& message) {
  QMetaObject::invokeMethod(
      this, [this] { ShowState(false); }, Qt::QueuedConnection);
  messages_.Post(UiText(message.stringId, message.text));
}

}  // namespace tessaly::shell
