#include "shell/speed_dlg.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "media/playback_speed.h"
#include "i18n/string_ids.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {
constexpr int kTickInterval = 5;
}  // namespace

CSpeedDlg::CSpeedDlg(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("speedDlg"));
  slider_ = new QSlider(Qt::Vertical, this);
  slider_->setObjectName(QStringLiteral("speedSlider"));
  slider_->setRange(media::kMinPlaybackSpeed, media::kMaxPlaybackSpeed);
  slider_->setPageStep(1);
  slider_->setSingleStep(1);
  slider_->setTickPosition(QSlider::TicksBothSides);
  slider_->setTickInterval(kTickInterval);
  slider_->setValue(media::kDefaultPlaybackSpeed);
  default_ = new QPushButton(this);
  default_->setObjectName(QStringLiteral("speedDefault"));
  default_->setCheckable(true);
  default_->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(slider_, 1, Qt::AlignHCenter);
  layout->addWidget(default_);
  connect(slider_, &QSlider::valueChanged, this, &CSpeedDlg::OnSlider);
  connect(default_, &QPushButton::clicked, this, &CSpeedDlg::OnDefault);
  RefreshTexts();
}

void CSpeedDlg::RefreshTexts() {
  setWindowTitle(UiText(strings::kSpeedTitle));
  default_->setText(UiText(strings::kSpeedDefault));
  default_->setToolTip(UiText(strings::kTipDefaultSpeed));
  slider_->setToolTip(QString::number(slider_->value()));
}

void CSpeedDlg::ShowSpeed(int speed) {
  const QSignalBlocker block(slider_);
  slider_->setValue(media::ClampPlaybackSpeed(speed));
  slider_->setToolTip(QString::number(slider_->value()));
  default_->setChecked(slider_->value() == media::kDefaultPlaybackSpeed);
}

void CSpeedDlg::OnSlider(int value) {
  slider_->setToolTip(QString::number(value));
  default_->setChecked(value == media::kDefaultPlaybackSpeed);
  emit SpeedChanged(value);
}

void CSpeedDlg::OnDefault() {
  ShowSpeed(media::kDefaultPlaybackSpeed);
  emit SpeedChanged(media::kDefaultPlaybackSpeed);
}

}  // namespace tessaly::shell
