#include "shell/speed_remote_control.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>

#include "shell/i18n/string_ids.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

constexpr std::uint32_t kLiveGroup = 1;
constexpr std::uint32_t kStopTransfer = 9;
constexpr std::uint32_t kStopTransferValue = 1;
// The DVR needs this long after the speed request before the stream is restarted.
constexpr int kPlayRestartDelayMs = 500;

}  // namespace

RemoteSpeedControl::RemoteSpeedControl(Link link, QWidget* parent)
    : QObject(parent), link_(std::move(link)) {
  if (!link_.later) {
    link_.later = [this](int ms, std::function<void()> then) {
      QTimer::singleShot(ms, this, std::move(then));
    };
  }
  QStyle* style = QApplication::style();
  struct Params {
    const char* name;
    QIcon icon;
    int tip;
    void (RemoteSpeedControl::*action)();
  };
  const Params paramList[] = {
      {"remotePlay", skin::Icon(QStringLiteral("play")), strings::kTipPlay,
       &RemoteSpeedControl::Play},
      {"remotePause", skin::Icon(QStringLiteral("pause")), strings::kTipPause,
       &RemoteSpeedControl::Pause},
      {"remoteBackward", style->standardIcon(QStyle::SP_MediaSeekBackward), strings::kTipBackward,
       &RemoteSpeedControl::Backward},
      {"remoteForward", style->standardIcon(QStyle::SP_MediaSeekForward), strings::kTipForward,
       &RemoteSpeedControl::Forward},
  };
  for (const Params& params : paramList) {
    auto* b = new CIconButton(parent);
    b->setObjectName(QString::fromLatin1(params.name));
    b->SetIconPair(params.icon, QIcon());
    b->setProperty("tooltipId", params.tip);
    connect(b, &QAbstractButton::clicked, this, params.action);
    buttons_.push_back(b);
  }
  indicator_ = new QLabel(parent);
  indicator_->setObjectName(QStringLiteral("remoteSpeed"));
  indicator_->setAlignment(Qt::AlignCenter);
  ShowIndicator();
  SetShown(false);
  RefreshTexts();
}

CIconButton* RemoteSpeedControl::Button(const QString& name) const {
  for (CIconButton* b : buttons_) {
    if (b->objectName() == name) return b;
  }
  return nullptr;
}

void RemoteSpeedControl::SetShown(bool shown) {
  for (CIconButton* b : buttons_) b->setVisible(shown);
  indicator_->setVisible(shown);
}

void RemoteSpeedControl::RefreshTexts() {
  for (CIconButton* b : buttons_) b->SetTip(UiText(b->property("tooltipId").toInt()), true);
}

void RemoteSpeedControl::ShowIndicator() {
  // One step mark per speed; 5 is normal speed.
  indicator_->setText(QString::number(speed_.Value()));
  indicator_->setProperty("picture", IndicatorPicture());
}

void RemoteSpeedControl::SendSpeed() {
  if (link_.send) {
    link_.send(kLiveGroup, media::kRemoteSpeedCode, static_cast<std::uint32_t>(speed_.Value()));
  }
}

void RemoteSpeedControl::Play() {
  if (!link_.connected || !link_.connected()) return;
  speed_.Reset();
  ShowIndicator();
  SendSpeed();
  link_.later(kPlayRestartDelayMs, [this] {
    remotePlayback_ = true;
    if (link_.restartStream) link_.restartStream();
  });
}

void RemoteSpeedControl::Pause() {
  if (!link_.connected || !link_.connected()) return;
  remotePlayback_ = false;
  speed_.Reset();
  ShowIndicator();
  if (link_.send) link_.send(kLiveGroup, kStopTransfer, kStopTransferValue);
}

void RemoteSpeedControl::Backward() {
  speed_.Backward();
  ShowIndicator();
  SendSpeed();
}

void RemoteSpeedControl::Forward() {
  speed_.Forward();
  ShowIndicator();
  SendSpeed();
}

}  // namespace tessaly::shell
