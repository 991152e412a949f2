// CPlayBackDlg: the PlayBack dialog.  The operator picks a DVR disk, fetches its record or event
// list and either double-clicks an entry to play it or enters a moment and searches the record
// list for the recording that holds it.
//
// The lists are written by the command reader; the dialog reads them only when the connection's
// list-arrived event has reached the GUI thread (OnListArrived), and gives up on an answer after
// kListWaitMs without ever blocking the event loop.  GUI thread only.
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <optional>

#include "link/connection.h"
#include "media/record_list.h"
#include "shell/day_timeline_view.h"
#include "shell/record_list_model.h"

namespace tessaly::shell {

class MessageRelay;

class CPlayBackDlg final : public QDialog {
  Q_OBJECT

 public:
  // How long a list request waits for the DVR's answer.
  static constexpr int kListWaitMs = 2000;
  // Timer 9: the list controls follow the remote playback and the session.
  static constexpr int kControlsPeriodMs = 1000;

  // What the main window does once the dialog has closed.
  enum class Outcome {
    kNothing,     // closed without a choice: back to live video
    kPlayEntry,   // an entry was double-clicked: its playback is to be requested
    kTimeSearch,  // Search found a record; the time search is to be sent
  };

  struct Link {
    link::Connection* core = nullptr;
    MessageRelay* messages = nullptr;
    // The main window's remote-playback flag.
    std::function<bool()> remotePlaying;
    // The selection the play and search requests carry; the dialog fills its fields.
    link::PlaybackSelection* selection = nullptr;
  };

  CPlayBackDlg(Link link, QWidget* parent);

  Outcome LastOutcome() const { return outcome_; }
  int HddIndex() const { return hddIndex_; }
  int SelectedIndex() const { return selectedIndex_; }
  bool SearchFound() const { return searchFound_; }
  bool WaitingForList() const { return waitTimer_.isActive(); }
  std::optional<link::ListKind> ListShown() const;

  // The connection's list-arrived event, on the GUI thread.
  void OnListArrived(const link::ListArrival& arrival);

  // "Select Record List" / "Select Event List": ask for the list, empty the view, wait for it.
  void SelectList(link::ListKind kind);
  // "Get Record List" / "Get Event List": only the request.
  void GetList(link::ListKind kind);
  // A double-click on a cell: chooses the entry of that row for playback and closes, unless the
  // cell is an "Index" cell.
  void ActivateCell(int row, int column);
  // Search: finds the first record covering the pickers' moment.
  void Search();
  // A moment picked on the day timeline: fills the pickers and selects the record covering it.
  void PickMoment(int secondOfDay);
  // Timer 9's rule, also run on each list arrival.
  void UpdateListControls();
  void RefreshTexts();

  QComboBox* HddBox() const { return hdd_; }
  QTableView* ListView() const { return view_; }
  RecordListModel& Model() { return model_; }
  QDateEdit* DatePicker() const { return date_; }
  QTimeEdit* TimePicker() const { return time_; }
  QPushButton* SearchButton() const { return search_; }
  DayTimelineView* Timeline() const { return timeline_; }
  QDateEdit* TimelineDay() const { return timelineDay_; }
  QPushButton* SelectButton(link::ListKind kind) const;
  QPushButton* GetButton(link::ListKind kind) const;
  // The view's column widths follow its outer width.
  void ApplyColumnWidths();

 signals:
  // A list has been put into the view (rows may be 0).
  void ListFilled(link::ListKind kind, int rows);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillHddBox();
  void ChooseDisk(int row);
  // The disk of the selected "HDD" row: 0 master, 1 slave.
  int ChosenDisk() const;
  void RequestList(link::ListKind kind);
  void FillFromConnection(link::ListKind kind, std::uint32_t count);
  void EndWait();
  void SetSearchEnabled(bool enabled);
  void ClearLists();
  void ClearTimeline();

  Link link_;
  RecordListModel model_;
  QComboBox* hdd_ = nullptr;
  QPushButton* selectRecords_ = nullptr;
  QPushButton* selectEvents_ = nullptr;
  QPushButton* getRecords_ = nullptr;
  QPushButton* getEvents_ = nullptr;
  QTableView* view_ = nullptr;
  QDateEdit* timelineDay_ = nullptr;
  DayTimelineView* timeline_ = nullptr;
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer controlsTimer_;  // timer 9
  QTimer waitTimer_;      // the bound on a list request's answer

  int hddIndex_ = 0;  // the disk of the chosen "HDD" row: 0 master, 1 slave
  int selectedIndex_ = 0;
  bool searchFound_ = false;
  Outcome outcome_ = Outcome::kNothing;
  // The list asked for and not filled yet; chunked lists fill as their pages arrive.
  std::optional<link::ListKind> awaited_;
  std::uint32_t awaitedCount_ = 0;
  bool refillQueued_ = false;
};

}  // namespace tessaly::shell
