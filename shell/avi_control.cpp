#include "shell/avi_control.h"

#include <QMetaObject>
#include <QWidget>

#include "shell/avi_save_dlg.h"
#include "shell/controls/icon_button.h"
#include "shell/controls/led_button.h"
#include "i18n/string_ids.h"
#include "shell/message_relay.h"
#include "shell/ui_text.h"
#include "video/avi/encoder_list.h"

namespace tessaly::shell {

AviControl::AviControl(CIconButton& button, CLedButton& led, QWidget* minimize,
                       MessageRelay& messages, Hooks hooks, video::AviCaptionSource captions,
                       QObject* parent)
    : QObject(parent),
      button_(button),
      led_(led),
      minimize_(minimize),
      messages_(messages),
      hooks_(std::move(hooks)),
      export_(std::move(captions), this) {}

AviControl::~AviControl() {
  Stop();
}

void AviControl::Toggle() {
  if (saving_) {
    StopInBackground();
    return;
  }
  const AviStartValues values = hooks_.values ? hooks_.values() : AviStartValues{};
  if (values.compressor < 0 || values.encoder.empty()) {
    if (!(hooks_.transferring && hooks_.transferring()) && hooks_.openSettings) {
      hooks_.openSettings();
    }
    return;
  }
  if (!hooks_.choose) return;
  const auto choice = hooks_.choose(values.channelCount);
  if (!choice) return;
  video::AviExportSettings settings = values.settings;
  settings.encoder = values.encoder;
  if (export_.Start(AviBaseFileName(choice->first).toStdString(), choice->second, settings) == 0)
    return;
  failureShown_ = false;
  ShowState(true);
}

void AviControl::StopInBackground() {
  if (!saving_) return;
  export_.StopInBackground([this](bool ok) {
    // The export's destructor waits for this closing, and this object outlives the export.
    QMetaObject::invokeMethod(
        this, [this, ok] { OnClosed(ok); }, Qt::QueuedConnection);
  });
  ShowState(false);
}

void AviControl::Stop() {
  const bool ok = export_.Stop();
  if (!saving_) return;
  if (!ok) TellFailure();
  ShowState(false);
}

void AviControl::OnClosed(bool ok) {
  if (!ok) TellFailure();
}

void AviControl::TellFailure() {
  // A full disk fails every channel and then the closing of their files: one box says it all.
  if (failureShown_) return;
  failureShown_ = true;
  messages_.Post(UiText(strings::kAviSaveFailed));
}

void AviControl::ShowState(bool saving) {
  saving_ = saving;
  const int tip = saving ? strings::kTipStopAvi : strings::kTipSaveAvi;
  button_.setProperty("tooltipId", tip);
  button_.SetTip(UiText(tip), true);
  led_.SetLedState(saving ? 1 : 0);
  if (minimize_) minimize_->setVisible(!saving);
}

void AviControl::AviExportFailed(int /*channel*/, video::AviFailure /*failure*/,
                                 const std::string& /*fileName*/) {
  // Each failing writer reports once (on the export's writer thread or, for a full queue, on the
  // picture source's); the GUI thread decides.
  QMetaObject::invokeMethod(this, &AviControl::OnFailed, Qt::QueuedConnection);
}

void AviControl::OnFailed() {
  if (!saving_) return;
  // The operator is told at once; an export whose every channel has stopped is ended, so the
  // lamp does not claim that video is still being saved.
  bool anyOn = false;
  for (int c = 0; c < video::kAviChannels; ++c) anyOn = anyOn || export_.Exporting(c);
  TellFailure();
  if (!anyOn) {
    export_.StopInBackground(nullptr);
    ShowState(false);
  }
}

}  // namespace tessaly::shell
