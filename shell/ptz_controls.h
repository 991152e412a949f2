// The PTZ controls of the main window: 8 buttons (Up, Left, Right, Down, PTZ settings, Zoom in,
// Zoom out, Auto pan) and 16 preset buttons, shown and hidden together, plus the "Rec Start" and
// "Rec Stop" buttons, which exist but stay hidden in the standard layout.
//
// A PTZ or preset press with no PTZ channel chosen tells the operator and sends nothing;
// otherwise it sends one request (the session's sender drops it while not connected).  The PTZ
// settings button opens the Set PTZ Channel dialog and shows the chosen channel's number.
// GUI thread only.
#pragma once

#include <QObject>
#include <QPushButton>
#include <QString>
#include <array>
#include <vector>

#include "link/remote_control.h"
#include "shell/controls/icon_button.h"
#include "shell/ptz_channel_dlg.h"

namespace tessaly::shell {

class MessageRelay;
class SessionGlue;

class PtzControls : public QObject {
  Q_OBJECT

 public:
  // The buttons are children of window (found by their object names); glue and messages outlive
  // these controls.
  PtzControls(QWidget& window, SessionGlue& glue, MessageRelay& messages);

  // The pad's top-left corner and its width (the window's right column).
  void Place(int left, int top, int width);
  void SetShown(bool shown);
  bool Shown() const { return shown_; }
  // The PTZ settings button's picture for ptzChannel (0: no channel).
  void ShowChannelPicture(int ptzChannel);
  int PictureShown() const { return picture_; }
  void RefreshTooltips();

  // Opens the Set PTZ Channel dialog (not modal to the event loop); OK applies the choice.
  void OpenChannelDialog();
  CPtzChannelDlg& ChannelDialog() { return *dialog_; }

 private:
  CIconButton* AddButton(const QString& name, const QString& icon, int tooltipId);
  void Move(link::PtzAction action);
  void Preset(int preset);
  void Report(link::PtzResult result);
  void ApplyChosenChannel();

  QWidget& window_;
  SessionGlue& glue_;
  MessageRelay& messages_;
  link::RemoteControl control_;
  CPtzChannelDlg* dialog_ = nullptr;
  // Up, Left, Right, Down, PTZ settings, Zoom in, Zoom out, Auto pan.
  std::vector<CIconButton*> pad_;
  std::array<CIconButton*, link::kPresetCount> presets_{};
  CIconButton* settings_ = nullptr;
  QPushButton* recStart_ = nullptr;
  QPushButton* recStop_ = nullptr;
  bool shown_ = false;
  int picture_ = 0;
};

}  // namespace tessaly::shell
