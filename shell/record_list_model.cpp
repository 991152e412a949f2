#include "shell/record_list_model.h"

#include <QGuiApplication>
#include <QPalette>

#include "i18n/string_ids.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordListModel::ShowRecords(std::vector<media::RecordListEntry> records) {
  beginResetModel();
  shown_ = Shown::kRecords;
  records_ = std::move(records);
  events_.clear();
  rows_.clear();
  rows_.reserve(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const media::RecordRowTexts row = media::RecordRow(i, records_[i]);
    rows_.push_back({Q(row.index), Q(row.start), Q(row.end), Q(row.lba)});
  }
  SetHeaders();
  endResetModel();
}

void RecordListModel::ShowEvents(std::vector<media::EventListEntry> events, int channelCount) {
  beginResetModel();
  shown_ = Shown::kEvents;
  events_ = std::move(events);
  records_.clear();
  rows_.clear();
  rows_.reserve(events_.size());
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const media::EventRowTexts row = media::EventRow(i, events_[i], channelCount);
    const QString name =
        row.nameId != 0 ? UiText(row.nameId, media::EventNameEnglish(events_[i].kind)) : QString();
    rows_.push_back({Q(row.index), Q(row.start), name, Q(row.channel), Q(row.lba)});
  }
  SetHeaders();
  endResetModel();
}

void RecordListModel::Clear() {
  beginResetModel();
  shown_ = Shown::kNothing;
  records_.clear();
  events_.clear();
  rows_.clear();
  headers_.clear();
  endResetModel();
}

void RecordListModel::RefreshTexts() {
  if (shown_ == Shown::kNothing) return;
  SetHeaders();
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordListModel::SetHeaders() {
  if (shown_ == Shown::kRecords) {
    headers_ = {UiText(strings::kColumnIndex), UiText(strings::kColumnStartTime),
                UiText(strings::kColumnEndTime), UiText(strings::kColumnLba)};
  } else {
    headers_ = {UiText(strings::kColumnIndex), UiText(strings::kColumnStartTime),
                UiText(strings::kColumnName), UiText(strings::kColumnChannel),
                UiText(strings::kColumnLba)};
  }
}

std::array<std::uint8_t, 4> RecordListModel::EntryLba(int row) const {
  if (row < 0) return {};
  const auto r = static_cast<std::size_t>(row);
  if (shown_ == Shown::kRecords && r < records_.size()) return records_[r].lba;
  if (shown_ == Shown::kEvents && r < events_.size()) return events_[r].lba;
  return {};
}

QString RecordListModel::Cell(int row, int column) const {
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
  return rows_[static_cast<std::size_t>(row)][column];
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole) return int{Qt::AlignCenter};
  if (role == Qt::DisplayRole) return Cell(index.row(), index.column());
  if (role == Qt::DecorationRole && index.column() == 0 && index.row() < rowCount()) {
    // Drawn in the list's text colours, so it shows on a light list as on a dark one, and on
    // the selected row.
    if (entryIcon_.isNull()) {
      const QPalette palette = QGuiApplication::palette();
      const QString name = QStringLiteral("list_entry");
      entryIcon_ = skin::Icon(name, palette.color(QPalette::Text));
      const QIcon selected = skin::Icon(name, palette.color(QPalette::HighlightedText));
      for (const QSize& size : selected.availableSizes()) {
        entryIcon_.addPixmap(selected.pixmap(size), QIcon::Selected);
      }
    }
    return entryIcon_;
  }
  return {};
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
  if (role == Qt::DisplayRole) return headers_[section];
  if (role == Qt::TextAlignmentRole) return int{Qt::AlignCenter};
  return {};
}

}  // namespace tessaly::shell
