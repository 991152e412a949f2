#include "shell/recording_control.h"

#include <QMetaObject>

#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "shell/message_relay.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {
constexpr int kTipStart = 259;  // "Save video stream to PC's HDD"
constexpr int kTipStop = 260;   // "Stop to save video stream"
}  // namespace

RecordingControl::RecordingControl(CIconButton& button, CLedButton& led, MessageRelay& messages,
                                   QObject* parent)
    : QObject(parent), button_(button), led_(led), messages_(messages) {
  recorder_.SetObserver(this);
}

RecordingControl::~RecordingControl() {
  recorder_.Toggle(media::RecordAction::kStop);
  recorder_.SetObserver(nullptr);
}

void RecordingControl::Toggle() {
  const bool wasRecording = recorder_.IsRecording();
  const bool recording =
      recorder_.Toggle(wasRecording ? media::RecordAction::kStop : media::RecordAction::kStart);
  ShowState(recording);
}

void RecordingControl::Stop() {
  if (!recorder_.IsRecording()) return;
  recorder_.Toggle(media::RecordAction::kStop);
  ShowState(false);
}

void RecordingControl::ShowState(bool recording) {
  const QString icon = recording ? QStringLiteral("record_stop") : QStringLiteral("record");
  button_.SetIconPair(skin::Icon(icon, skin::kIconHover), skin::Icon(icon, skin::kIconIdle));
  button_.setProperty("tooltipId", recording ? kTipStop : kTipStart);
  button_.SetTip(UiText(recording ? kTipStop : kTipStart), true);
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
