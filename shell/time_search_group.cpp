#include "shell/time_search_group.h"

#include <QDateTime>
#include <QHBoxLayout>

#include "link/command_packet.h"
#include "media/record_list.h"
#include "i18n/string_ids.h"
#include "shell/message_relay.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

TimeSearchGroup::TimeSearchGroup(link::Connection& core, MessageRelay& messages,
                                 link::PlaybackSelection& selection, QWidget* parent)
    : QWidget(parent), core_(core), messages_(messages), selection_(selection) {
  setObjectName(QStringLiteral("timeSearchGroup"));
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("timeSearchTitle"));
  dateSet_ = new QCheckBox(this);
  dateSet_->setObjectName(QStringLiteral("timeSearchDateSet"));
  date_ = new QDateEdit(QDate::currentDate(), this);
  date_->setObjectName(QStringLiteral("timeSearchDate"));
  date_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  date_->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
  date_->setCalendarPopup(true);
  timeSet_ = new QCheckBox(this);
  timeSet_->setObjectName(QStringLiteral("timeSearchTimeSet"));
  time_ = new QTimeEdit(QTime::currentTime(), this);
  time_->setObjectName(QStringLiteral("timeSearchTime"));
  time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  disk_ = new QComboBox(this);
  disk_->setObjectName(QStringLiteral("timeSearchDisk"));
  search_ = new QPushButton(this);
  search_->setObjectName(QStringLiteral("timeSearchButton"));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w :
       std::initializer_list<QWidget*>{title_, dateSet_, date_, timeSet_, time_, disk_, search_}) {
    row->addWidget(w);
  }
  row->addStretch(1);
  // A picker without a value cannot be edited until its box is checked.
  for (auto [box, picker] : {std::pair<QCheckBox*, QWidget*>{dateSet_, date_},
                             std::pair<QCheckBox*, QWidget*>{timeSet_, time_}}) {
    box->setChecked(false);
    picker->setEnabled(false);
    connect(box, &QCheckBox::toggled, picker, &QWidget::setEnabled);
  }
  connect(disk_, &QComboBox::activated, this,
          [this](int index) { rememberedDisk_ = disk_->itemData(index).toInt(); });
  connect(search_, &QPushButton::clicked, this, &TimeSearchGroup::Search);
  RefreshTexts();
}

void TimeSearchGroup::RefreshTexts() {
  title_->setText(UiText(strings::kTimeSearchGroup));
  search_->setText(UiText(strings::kSearchButton));
  for (int i = 0; i < disk_->count(); ++i) {
    disk_->setItemText(i, disk_->itemData(i).toInt() == 0 ? UiText(strings::kDiskMaster)
                                                          : UiText(strings::kDiskSlave));
  }
}

void TimeSearchGroup::FillDisks(int dvrDisks) {
  disk_->clear();
  rememberedDisk_ = -1;
  for (int disk : media::DiskChoices(dvrDisks)) {
    disk_->addItem(disk == 0 ? UiText(strings::kDiskMaster) : UiText(strings::kDiskSlave), disk);
  }
  disk_->setCurrentIndex(-1);
}

int TimeSearchGroup::Search() {
  if (rememberedDisk_ < 0) return 0;
  bool missing = false;
  for (const QCheckBox* set : {dateSet_, timeSet_}) {
    if (set->isChecked()) continue;
    messages_.Post(UiText(strings::kTimeNotSet, "Time not set!"));
    missing = true;
  }
  if (missing) return 0;
  const QDate d = date_->date();
  const QTime t = time_->time();
  selection_.year = d.year();
  selection_.month = d.month();
  selection_.day = d.day();
  selection_.hour = t.hour();
  selection_.minute = t.minute();
  selection_.hddIndex = static_cast<std::uint8_t>(rememberedDisk_);
  core_.SetPlaybackSelection(selection_);
  return core_.SendCommand(link::kind::kControl, link::group::kTimeSearch, link::code::kSearchStart,
                           0, 0) > 0
             ? 1
             : 0;
}

}  // namespace tessaly::shell
