#include "shell/playback_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

#include "link/command_packet.h"
#include "i18n/string_ids.h"
#include "shell/message_relay.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

constexpr int kListWidth = 620;

std::uint32_t GroupOf(link::ListKind kind) {
  return kind == link::ListKind::kRecord ? link::group::kRecordList : link::group::kEventList;
}

}  // namespace

CPlayBackDlg::CPlayBackDlg(Link link, QWidget* parent) : QDialog(parent), link_(std::move(link)) {
  setObjectName(QStringLiteral("playBackDialog"));
  setModal(true);

  hdd_ = new QComboBox(this);
  hdd_->setObjectName(QStringLiteral("hdd"));
  selectRecords_ = new QPushButton(this);
  selectRecords_->setObjectName(QStringLiteral("selectRecordList"));
  selectEvents_ = new QPushButton(this);
  selectEvents_->setObjectName(QStringLiteral("selectEventList"));
  getRecords_ = new QPushButton(this);
  getRecords_->setObjectName(QStringLiteral("getRecordList"));
  getEvents_ = new QPushButton(this);
  getEvents_->setObjectName(QStringLiteral("getEventList"));
  getRecords_->hide();
  getEvents_->hide();

  // Above the list: the chosen disk's day, recordings as bars and events as ticks.
  timelineDay_ = new QDateEdit(this);
  timelineDay_->setObjectName(QStringLiteral("timelineDay"));
  timelineDay_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  timelineDay_->setCalendarPopup(true);
  timelineDay_->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
  timelineDay_->setDate(QDate::currentDate());
  timeline_ = new DayTimelineView(this);
  timeline_->SetDay(timelineDay_->date());
  connect(timelineDay_, &QDateEdit::dateChanged, timeline_, &DayTimelineView::SetDay);
  connect(timeline_, &DayTimelineView::MomentPicked, this, &CPlayBackDlg::PickMoment);

  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("list"));
  view_->setModel(&model_);
  view_->verticalHeader()->hide();
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setShowGrid(true);
  view_->setMinimumSize(kListWidth, 300);

  date_ = new QDateEdit(this);
  date_->setObjectName(QStringLiteral("searchDate"));
  date_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  date_->setCalendarPopup(true);
  date_->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
  time_ = new QTimeEdit(this);
  time_->setObjectName(QStringLiteral("searchTime"));
  time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  search_ = new QPushButton(this);
  search_->setObjectName(QStringLiteral("search"));
  auto* searchGroup = new QGroupBox(this);
  searchGroup->setObjectName(QStringLiteral("timeSearch"));
  auto* searchRow = new QHBoxLayout(searchGroup);
  searchRow->addWidget(date_);
  searchRow->addWidget(time_);
  searchRow->addWidget(search_);
  searchRow->addStretch(1);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  auto* hddLabel = new QLabel(QStringLiteral("HDD"), this);
  top->addWidget(hddLabel);
  top->addWidget(hdd_);
  top->addWidget(selectRecords_);
  top->addWidget(selectEvents_);
  top->addWidget(getRecords_);
  top->addWidget(getEvents_);
  top->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  auto* day = new QHBoxLayout;
  day->addWidget(timelineDay_);
  day->addWidget(timeline_, 1);
  column->addLayout(day);
  column->addWidget(view_, 1);
  column->addWidget(searchGroup);
  column->addWidget(buttons);

  connect(selectRecords_, &QPushButton::clicked, this,
          [this] { SelectList(link::ListKind::kRecord); });
  connect(selectEvents_, &QPushButton::clicked, this,
          [this] { SelectList(link::ListKind::kEvent); });
  connect(getRecords_, &QPushButton::clicked, this, [this] { GetList(link::ListKind::kRecord); });
  connect(getEvents_, &QPushButton::clicked, this, [this] { GetList(link::ListKind::kEvent); });
  connect(hdd_, &QComboBox::activated, this, &CPlayBackDlg::ChooseDisk);
  connect(view_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { ActivateCell(index.row(), index.column()); });
  connect(search_, &QPushButton::clicked, this, &CPlayBackDlg::Search);

  controlsTimer_.setInterval(kControlsPeriodMs);
  connect(&controlsTimer_, &QTimer::timeout, this, &CPlayBackDlg::UpdateListControls);
  waitTimer_.setSingleShot(true);
  waitTimer_.setInterval(kListWaitMs);
  connect(&waitTimer_, &QTimer::timeout, this, &CPlayBackDlg::EndWait);

  // Until a record list is shown there is nothing to search, and the list buttons wait for a
  // session.
  SetSearchEnabled(false);
  getRecords_->setEnabled(false);
  getEvents_->setEnabled(false);
  RefreshTexts();
}

void CPlayBackDlg::RefreshTexts() {
  setWindowTitle(UiText(strings::kPlayBackTitle));
  selectRecords_->setText(UiText(strings::kTipSelectRecordList));
  selectRecords_->setToolTip(UiText(strings::kTipSelectRecordList));
  selectEvents_->setText(UiText(strings::kTipSelectEventList));
  selectEvents_->setToolTip(UiText(strings::kTipSelectEventList));
  getRecords_->setText(UiText(strings::kTipGetRecordLists));
  getRecords_->setToolTip(UiText(strings::kTipGetRecordLists));
  getEvents_->setText(UiText(strings::kTipGetEventLists));
  getEvents_->setToolTip(UiText(strings::kTipGetEventLists));
  search_->setText(UiText(strings::kSearchButton));
  if (auto* group = findChild<QGroupBox*>(QStringLiteral("timeSearch"))) {
    group->setTitle(UiText(strings::kTimeSearchGroup));
  }
  cancel_->setText(UiText(strings::kCancelButton));
  const int disks = hdd_->count();
  for (int i = 0; i < disks; ++i) {
    hdd_->setItemText(i, hdd_->itemData(i).toInt() == 0 ? UiText(strings::kDiskMaster)
                                                        : UiText(strings::kDiskSlave));
  }
  model_.RefreshTexts();
  if (const auto shown = ListShown()) {
    setWindowTitle(UiText(*shown == link::ListKind::kRecord ? strings::kRecordListsTitle
                                                            : strings::kEventListsTitle));
  }
}

QPushButton* CPlayBackDlg::SelectButton(link::ListKind kind) const {
  return kind == link::ListKind::kRecord ? selectRecords_ : selectEvents_;
}

QPushButton* CPlayBackDlg::GetButton(link::ListKind kind) const {
  return kind == link::ListKind::kRecord ? getRecords_ : getEvents_;
}

std::optional<link::ListKind> CPlayBackDlg::ListShown() const {
  switch (model_.Showing()) {
    case RecordListModel::Shown::kRecords:
      return link::ListKind::kRecord;
    case RecordListModel::Shown::kEvents:
      return link::ListKind::kEvent;
    case RecordListModel::Shown::kNothing:
      break;
  }
  return std::nullopt;
}

void CPlayBackDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  outcome_ = Outcome::kNothing;
  searchFound_ = false;
  if (!controlsTimer_.isActive()) controlsTimer_.start();
  hddIndex_ = 0;
  // Remote playback mode begins; the live stream is no longer what the DVR sends.
  link_.core->SetTransferOn(false);
  link_.core->SendCommand(link::kind::kControl, link::group::kLive, link::code::kPlaybackMode, 0,
                          0);
  FillHddBox();
  ClearLists();
  ClearTimeline();
  UpdateListControls();
}

void CPlayBackDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;
  link_.core->SendCommand(link::kind::kControl, link::group::kLive, link::code::kStopTransfer, 1,
                          0);
  controlsTimer_.stop();
  waitTimer_.stop();
  awaited_.reset();
  ClearLists();
  ClearTimeline();
}

void CPlayBackDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ApplyColumnWidths();
}

void CPlayBackDlg::FillHddBox() {
  hdd_->clear();
  for (int disk : media::DiskChoices(link_.core->Values().DvrDisks())) {
    hdd_->addItem(disk == 0 ? UiText(strings::kDiskMaster) : UiText(strings::kDiskSlave), disk);
  }
  if (hdd_->count() > 0) hdd_->setCurrentIndex(0);
  hddIndex_ = ChosenDisk();
}

void CPlayBackDlg::ChooseDisk(int /*row*/) {
  hddIndex_ = ChosenDisk();
  ClearLists();
  ClearTimeline();
}

void CPlayBackDlg::ClearTimeline() {
  timeline_->Clear();
}

int CPlayBackDlg::ChosenDisk() const {
  // The disk number rides with the row, so a translated "Master" still means the master disk.
  const QVariant disk = hdd_->currentData();
  return disk.isValid() ? disk.toInt() : 0;
}

void CPlayBackDlg::ClearLists() {
  model_.Clear();
}

void CPlayBackDlg::RequestList(link::ListKind kind) {
  hddIndex_ = ChosenDisk();
  link_.core->SendCommand(link::kind::kControl, GroupOf(kind), link::code::kListRequest,
                          static_cast<std::uint32_t>(hddIndex_), 0);
}

void CPlayBackDlg::GetList(link::ListKind kind) {
  RequestList(kind);
}

void CPlayBackDlg::SelectList(link::ListKind kind) {
  awaited_ = kind;
  awaitedCount_ = 0;
  RequestList(kind);
  model_.Clear();
  setWindowTitle(UiText(strings::kPlayBackTitle));
  waitTimer_.start();
}

void CPlayBackDlg::OnListArrived(const link::ListArrival& arrival) {
  if (arrival.controlsReady && link_.core->LoggedOn()) {
    getEvents_->setEnabled(true);
    if (arrival.kind == link::ListKind::kRecord) getRecords_->setEnabled(true);
  }
  if (!awaited_ || *awaited_ != arrival.kind) return;
  awaitedCount_ = arrival.count;
  if (!arrival.chunk) {
    // The whole list came with its count.
    FillFromConnection(arrival.kind, arrival.count);
    EndWait();
    return;
  }
  // A 4-channel unit sends pages of 50 entries: the view follows them, one refill for the pages
  // that arrived together.
  if (refillQueued_) return;
  refillQueued_ = true;
  QTimer::singleShot(0, this, [this, kind = arrival.kind] {
    refillQueued_ = false;
    if (awaited_ == kind) FillFromConnection(kind, awaitedCount_);
  });
}

void CPlayBackDlg::EndWait() {
  waitTimer_.stop();
  if (!awaited_) return;
  const link::ListKind kind = *awaited_;
  // Pages of a chunked list may still come in and keep filling the view; a whole list is done.
  if (model_.Showing() == RecordListModel::Shown::kNothing || awaitedCount_ == 0) {
    awaited_.reset();
  }
  // Time search works on the record list only.
  SetSearchEnabled(kind == link::ListKind::kRecord);
}

void CPlayBackDlg::FillFromConnection(link::ListKind kind, std::uint32_t count) {
  const std::size_t entries = std::min<std::size_t>(count, link::kMaxListEntries);
  if (entries == 0) return;
  std::vector<std::uint8_t> bytes(entries * media::kListEntrySize);
  const std::size_t copied = link_.core->Values().CopyList(kind, bytes.data(), bytes.size());
  const std::size_t whole = copied / media::kListEntrySize;
  const int selectedRow = view_->currentIndex().row();
  if (kind == link::ListKind::kRecord) {
    std::vector<media::RecordListEntry> records = media::ParseRecordList(bytes.data(), whole);
    const bool firstRecords = timeline_->Spans().empty();
    timeline_->SetRecords(records);
    // A fresh record list opens the timeline at its newest day.
    const QDate latest = timeline_->LatestRecordedDay();
    if (firstRecords && latest.isValid()) timelineDay_->setDate(latest);
    model_.ShowRecords(std::move(records));
    setWindowTitle(UiText(strings::kRecordListsTitle));
  } else {
    std::vector<media::EventListEntry> events = media::ParseEventList(bytes.data(), whole);
    timeline_->SetEvents(events);
    model_.ShowEvents(std::move(events), link_.core->ChannelCount());
    setWindowTitle(UiText(strings::kEventListsTitle));
  }
  selectedIndex_ = 0;
  ApplyColumnWidths();
  if (selectedRow >= 0 && selectedRow < model_.rowCount()) view_->selectRow(selectedRow);
  emit ListFilled(kind, model_.rowCount());
}

void CPlayBackDlg::ApplyColumnWidths() {
  const std::optional<link::ListKind> shown = ListShown();
  if (!shown) return;
  const int w = view_->width();
  const std::vector<int> widths = *shown == link::ListKind::kRecord ? media::RecordColumnWidths(w)
                                                                    : media::EventColumnWidths(w);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    view_->horizontalHeader()->resizeSection(static_cast<int>(i), std::max(widths[i], 0));
  }
}

void CPlayBackDlg::SetSearchEnabled(bool enabled) {
  date_->setEnabled(enabled);
  time_->setEnabled(enabled);
  search_->setEnabled(enabled);
}

void CPlayBackDlg::UpdateListControls() {
  const bool playing = link_.remotePlaying && link_.remotePlaying();
  if (playing) {
    getRecords_->setEnabled(false);
    getEvents_->setEnabled(false);
    hdd_->setEnabled(false);
    return;
  }
  const bool connected = link_.core->LoggedOn();
  getRecords_->setEnabled(connected);
  getEvents_->setEnabled(connected);
  hdd_->setEnabled(true);
}

void CPlayBackDlg::ActivateCell(int row, int column) {
  const std::optional<link::ListKind> shown = ListShown();
  // The "Index" column is not a choice.
  if (!shown || column <= 0 || column >= model_.columnCount() || row < 0 ||
      row >= model_.rowCount()) {
    return;
  }
  selectedIndex_ = row;
  link::PlaybackSelection& selection = *link_.selection;
  selection.listKind = *shown;
  selection.hddIndex = static_cast<std::uint8_t>(hddIndex_);
  selection.entryIndex = static_cast<std::uint32_t>(row);
  selection.entryTail = model_.EntryLba(row);
  // The play request follows once the dialog is closed, after the stop its closing sends.
  outcome_ = Outcome::kPlayEntry;
  accept();
}

void CPlayBackDlg::PickMoment(int secondOfDay) {
  const QDate day = timeline_->Day();
  const media::SearchMoment moment =
      media::MomentOf({day.year(), day.month(), day.day()}, secondOfDay);
  date_->setDate(day);
  time_->setTime(QTime(moment.hour, moment.minute, moment.second));
  if (model_.Showing() != RecordListModel::Shown::kRecords) return;
  const auto found = media::FindCoveringRecord(model_.Records(), media::SearchText(moment));
  if (!found) {
    view_->clearSelection();
    return;
  }
  const QModelIndex row = model_.index(static_cast<int>(*found), 0);
  view_->selectRow(row.row());
  view_->scrollTo(row);
}

void CPlayBackDlg::Search() {
  searchFound_ = false;
  if (model_.Showing() != RecordListModel::Shown::kRecords) return;
  const QDate d = date_->date();
  const QTime t = time_->time();
  const media::SearchMoment moment{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
  const auto found = media::FindCoveringRecord(model_.Records(), media::SearchText(moment));
  if (!found) {
    link_.messages->Post(UiText(strings::kSectorNotFound, "Can not find this sector."));
    return;
  }
  searchFound_ = true;
  selectedIndex_ = static_cast<int>(*found);
  view_->selectRow(selectedIndex_);
  link::PlaybackSelection& selection = *link_.selection;
  selection.listKind = link::ListKind::kRecord;
  selection.hddIndex = static_cast<std::uint8_t>(hddIndex_);
  selection.entryIndex = static_cast<std::uint32_t>(*found);
  selection.entryTail = model_.EntryLba(selectedIndex_);
  selection.year = d.year();
  selection.month = d.month();
  selection.day = d.day();
  selection.hour = t.hour();
  selection.minute = t.minute();
  outcome_ = Outcome::kTimeSearch;
  reject();
}

}  // namespace tessaly::shell
