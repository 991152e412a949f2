// The "Save as AVI..." toggle: runs the AVI export of the chosen channels, with the button's
// tooltip, the "AVI" indicator and the Minimize button (hidden while exporting: a minimised
// window neither shows nor exports pictures).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "video/avi/avi_export.h"

class QWidget;

namespace tessaly::shell {

class CIconButton;
class CLedButton;
class CSaveAviDlg;
class MessageRelay;

// What a start reads from the configuration.
struct AviStartValues {
  int compressor = 0;   // AVI_fccsel: -1 when none was chosen
  std::string encoder;  // libavcodec name of the chosen compressor
  int channelCount = 16;
  video::AviExportSettings settings;
};

class AviControl final : public QObject, public video::AviExportListener {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<AviStartValues()> values;
    // The dialog step: the base file name and channels, or nothing on Cancel.
    std::function<std::optional<std::pair<QString, std::array<bool, video::kAviChannels>>>(
        int channelCount)>
        choose;
    // No compressor chosen: the settings dialog is opened when the DVR is not transferring.
    std::function<bool()> transferring;
    std::function<void()> openSettings;
  };

  AviControl(CIconButton& button, CLedButton& led, QWidget* minimize, MessageRelay& messages,
             Hooks hooks, video::AviCaptionSource captions, QObject* parent);
  ~AviControl() override;

  // What the renderer hands exported pictures to.
  video::AviExport& Export() { return export_; }
  bool Saving() const { return saving_; }
  // Replaces the dialog step (tests).
  void SetChooser(decltype(Hooks::choose) choose) { hooks_.choose = std::move(choose); }
  // The button.
  void Toggle();
  // Ends the export; its files are completed on a worker thread (the button, the session's end).
  void StopInBackground();
  // Ends the export and waits until every file is complete (window destruction).
  void Stop();

  // video::AviExportListener (source threads).
  void AviExportFailed(int channel, video::AviFailure failure,
                       const std::string& fileName) override;

 private:
  void ShowState(bool saving);
  void OnFailed();
  void OnClosed(bool ok);
  void TellFailure();

  CIconButton& button_;
  CLedButton& led_;
  QPointer<QWidget> minimize_;
  MessageRelay& messages_;
  Hooks hooks_;
  video::AviExport export_;
  bool saving_ = false;
  // One box per export run, however many channels or closings fail.
  bool failureShown_ = false;
};

}  // namespace tessaly::shell
