#include "shell/ptz_channel_dlg.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "link/remote_control.h"
#include "i18n/string_ids.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

CPtzChannelDlg::CPtzChannelDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ptzChannelDlg"));
  setWindowIcon(skin::AppIcon());
  auto* label = label_ = new QLabel(this);
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("ptzChannelList"));
  label->setBuddy(list_);
  auto* ok = ok_ = new QPushButton(this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto* cancel = cancel_ = new QPushButton(this);
  cancel->setObjectName(QStringLiteral("cancel"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  Relabel();
}

void CPtzChannelDlg::Relabel() {
  setWindowTitle(UiText(strings::kSetPtzChannelTitle, "Set PTZ Channel"));
  label_->setText(UiText(strings::kLabelChannel, "Channel:"));
  ok_->setText(UiText(strings::kOkButton, "&OK"));
  cancel_->setText(UiText(strings::kCancelButton, "&Cancel"));
}

void CPtzChannelDlg::Load(int channelCount, int ptzChannel) {
  list_->clear();
  const auto entries = link::PtzChannelEntries(
      channelCount, UiText(strings::kPtzChannelNone, "Pause").toStdString());
  for (const std::string& entry : entries) list_->addItem(QString::fromStdString(entry));
  const int last = static_cast<int>(entries.size()) - 1;
  list_->setCurrentIndex(std::clamp(ptzChannel, 0, last));
}

}  // namespace tessaly::shell
