#include "shell/speed_live_slider.h"

#include "media/playback_speed.h"
#include "i18n/string_ids.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {
constexpr int kTickInterval = 5;
}  // namespace

LiveSpeedSlider::LiveSpeedSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("liveSpeed"));
  setRange(media::kMinLiveSpeed, media::kMaxLiveSpeed);
  setSingleStep(1);
  setPageStep(1);
  setTickInterval(kTickInterval);
  setValue(media::kMaxLiveSpeed);
  connect(this, &QSlider::valueChanged, this, [this](int speed) {
    setToolTip(UiText(strings::kSpeedTitle) + QStringLiteral(" %1").arg(speed));
    emit LiveSpeedChanged(media::ClampLiveSpeed(speed));
  });
  RefreshTexts();
}

void LiveSpeedSlider::RefreshTexts() {
  setToolTip(UiText(strings::kSpeedTitle) + QStringLiteral(" %1").arg(value()));
}

}  // namespace tessaly::shell
