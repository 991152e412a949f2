// RemoteSpeedControl: the remote playback transport (Play, Pause, Backward, Forward) and the
// speed indicator.  The DVR plays a recording back at `remoteSpeed` 0..9 (5 normal), set with
// request code 77; Play and Pause put it back to 5.  Play and Pause act only while connected;
// Backward and Forward send the speed even when it is already at its end, so a DVR that missed
// a request hears it again.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <vector>

#include "media/playback_speed.h"
#include "shell/controls/icon_button.h"

namespace tessaly::shell {

class RemoteSpeedControl final : public QObject {
  Q_OBJECT

 public:
  struct Link {
    // Sends (group, code, value) as a control request; what the session's send returns.
    std::function<int(std::uint32_t group, std::uint32_t code, std::uint32_t value)> send;
    std::function<bool()> connected;
    // Restarts the stream after Play (the live-start request in its playback form).
    std::function<void()> restartStream;
    // Runs `then` after `ms` milliseconds on this thread; tests run it at once.
    std::function<void(int ms, std::function<void()> then)> later;
  };

  RemoteSpeedControl(Link link, QWidget* parent);

  void Play();
  void Pause();
  void Backward();
  void Forward();

  int Speed() const { return speed_.Value(); }
  bool RemotePlayback() const { return remotePlayback_; }
  // The indicator picture number for the current speed (its picture is drawn, one per step).
  int IndicatorPicture() const { return media::RemoteSpeedPicture(speed_.Value()); }
  QLabel* Indicator() const { return indicator_; }
  CIconButton* Button(const QString& name) const;
  // The buttons and the indicator, hidden until the remote playback view shows them.
  void SetShown(bool shown);
  void RefreshTexts();

 private:
  void ShowIndicator();
  void SendSpeed();

  Link link_;
  media::RemoteSpeed speed_;
  bool remotePlayback_ = false;
  std::vector<CIconButton*> buttons_;
  std::vector<QPixmap> pictures_;  // one per speed step
  QLabel* indicator_ = nullptr;
};

}  // namespace tessaly::shell
