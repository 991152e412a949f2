#include "shell/speed_remote_control.h"

#include <QPainter>
#include <QTimer>

#include "i18n/string_ids.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

constexpr std::uint32_t kLiveGroup = 1;
constexpr std::uint32_t kStopTransfer = 9;
constexpr std::uint32_t kStopTransferValue = 1;
// The DVR needs this long after the speed request before the stream is restarted.
constexpr int kPlayRestartDelayMs = 500;

constexpr QSize kPictureSize{60, 22};

// The picture of one speed step: a meter of ten bars rising from the slowest step to the
// fastest, lit up to the step; the normal speed's bar carries a mark beneath it.
QPixmap DrawSpeedPicture(int speed) {
  QPixmap picture(kPictureSize);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  constexpr int kSteps = media::kMaxRemoteSpeed + 1;
  constexpr int kBarWidth = 4;
  constexpr int kBarGap = 2;
  constexpr int kMarkHeight = 3;
  const int left = (kPictureSize.width() - kSteps * (kBarWidth + kBarGap) + kBarGap) / 2;
  const int bottom = kPictureSize.height() - kMarkHeight - 2;
  for (int step = 0; step < kSteps; ++step) {
    const int x = left + step * (kBarWidth + kBarGap);
    const int height = 4 + step * (bottom - 5) / (kSteps - 1);
    const QColor colour = step <= speed ? skin::kIconHover : skin::kPanelEdge;
    p.fillRect(x, bottom - height, kBarWidth, height, colour);
    if (step == media::kDefaultRemoteSpeed) {
      p.fillRect(x, bottom + 2, kBarWidth, kMarkHeight, skin::kTextDim);
    }
  }
  return picture;
}

}  // namespace

RemoteSpeedControl::RemoteSpeedControl(Link link, QWidget* parent)
    : QObject(parent), link_(std::move(link)) {
  if (!link_.later) {
    link_.later = [this](int ms, std::function<void()> then) {
      QTimer::singleShot(ms, this, std::move(then));
    };
  }
  struct Params {
    const char* name;
    const char* icon;
    int tip;
    void (RemoteSpeedControl::*action)();
  };
  const Params paramList[] = {
      {"remotePlay", "play", strings::kTipPlay, &RemoteSpeedControl::Play},
      {"remotePause", "pause", strings::kTipPause, &RemoteSpeedControl::Pause},
      {"remoteBackward", "step_prev", strings::kTipBackward, &RemoteSpeedControl::Backward},
      {"remoteForward", "step_next", strings::kTipForward, &RemoteSpeedControl::Forward},
  };
  for (const Params& params : paramList) {
    auto* b = new CIconButton(parent);
    b->setObjectName(QString::fromLatin1(params.name));
    skin::DressButton(*b, QString::fromLatin1(params.icon));
    b->setProperty("tooltipId", params.tip);
    connect(b, &QAbstractButton::clicked, this, params.action);
    buttons_.push_back(b);
  }
  for (int speed = media::kMinRemoteSpeed; speed <= media::kMaxRemoteSpeed; ++speed) {
    pictures_.push_back(DrawSpeedPicture(speed));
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
  indicator_->setToolTip(UiText(strings::kTipPlaybackSpeed));
}

void RemoteSpeedControl::ShowIndicator() {
  indicator_->setPixmap(pictures_[static_cast<std::size_t>(speed_.Value())]);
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
