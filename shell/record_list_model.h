// The PlayBack dialog's list view model: the record list (Index, Start time, End time, LBA) or
// the event list (Index, Start time, Name, Channel, LBA), row i showing entry i, every cell
// centred, the Index cell with the entry image before its number.  The texts are made once when
// a list is filled, not on every paint.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <vector>

#include "media/record_list.h"

namespace tessaly::shell {

class RecordListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class Shown { kNothing, kRecords, kEvents };

  explicit RecordListModel(QObject* parent = nullptr);

  void ShowRecords(std::vector<media::RecordListEntry> records);
  void ShowEvents(std::vector<media::EventListEntry> events, int channelCount);
  // No rows and no columns.
  void Clear();
  // The column texts follow the language.
  void RefreshTexts();

  Shown Showing() const { return shown_; }
  const std::vector<media::RecordListEntry>& Records() const { return records_; }
  const std::vector<media::EventListEntry>& Events() const { return events_; }
  // Bytes 12-15 of the entry in row `row` of the list on show.
  std::array<std::uint8_t, 4> EntryLba(int row) const;
  QString Cell(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void SetHeaders();

  Shown shown_ = Shown::kNothing;
  std::vector<media::RecordListEntry> records_;
  std::vector<media::EventListEntry> events_;
  std::vector<QStringList> rows_;
  QStringList headers_;
  mutable QIcon entryIcon_;  // made on first use, then shared by every row
};

}  // namespace tessaly::shell
