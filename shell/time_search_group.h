// The main window's own time search, one row under the control row: its title, a date, a time
// and a disk, and Search, which asks the DVR
// to play from that moment without looking anything up in a list.  Each picker can be without a
// value (its check box cleared); Search then says which is missing and sends nothing, since a
// moment the operator did not give is not one to search for.  The request keeps the record index
// and LBA the PlayBack dialog's last search chose.  GUI thread only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include "link/connection.h"

namespace tessaly::shell {

class MessageRelay;

class TimeSearchGroup final : public QWidget {
  Q_OBJECT

 public:
  // `selection` is the playback selection the window keeps; all three outlive the group.
  TimeSearchGroup(link::Connection& core, MessageRelay& messages,
                  link::PlaybackSelection& selection, QWidget* parent);

  // The disks the DVR has (the logon reply's disk byte).
  void FillDisks(int dvrDisks);
  // Search: with a disk chosen and both pickers set, sends the time search.  1 when it was sent.
  int Search();
  void RefreshTexts();

  QDateEdit* DatePicker() const { return date_; }
  QTimeEdit* TimePicker() const { return time_; }
  // Checked: the picker beside it has a value.
  QCheckBox* DateSet() const { return dateSet_; }
  QCheckBox* TimeSet() const { return timeSet_; }
  QComboBox* DiskBox() const { return disk_; }
  QPushButton* SearchButton() const { return search_; }
  int RememberedDisk() const { return rememberedDisk_; }

 private:
  link::Connection& core_;
  MessageRelay& messages_;
  link::PlaybackSelection& selection_;
  QLabel* title_ = nullptr;
  QCheckBox* dateSet_ = nullptr;
  QDateEdit* date_ = nullptr;
  QCheckBox* timeSet_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QComboBox* disk_ = nullptr;
  QPushButton* search_ = nullptr;
  int rememberedDisk_ = -1;  // -1: none chosen
};

}  // namespace tessaly::shell
