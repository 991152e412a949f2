// FilePlayControl: the FilePlay view of the main window.  Its controls drive a
// media::FilePlayer whose decoder draws into the main window's panes through the shared
// renderer.  They sit in two lines under the video area: the times and the position slider
// ("Current :", "From :", the slider, "To :") directly under the panes, and Open, the six
// transport buttons and the speed button (which opens the speed popup) in the button row, right
// of the split buttons.
//
// Threads: the player's play thread reports shown records and positions; the reports are
// gathered under a lock and handed to the user-interface thread in one queued call, so a fast
// playback cannot flood the event queue.  Everything else runs on the user-interface thread.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#include "link/command_packet.h"
#include "media/file_player.h"
#include "shell/controls/icon_button.h"
#include "shell/controls/tip_slider.h"

namespace tessaly::shell {

class CSpeedDlg;
class ViewHost;

class FilePlayControl final : public QObject, private media::FilePlayerObserver {
  Q_OBJECT

 public:
  // The file-open dialog: a path, or empty when the operator cancelled.
  using FileChooser = std::function<QString()>;

  FilePlayControl(ViewHost& window, QWidget* parent);
  ~FilePlayControl() override;

  // The FilePlay button: opens the view (a connection is closed first) and asks for a file, or,
  // when the view is open, stops the player, hides the group and leaves the view at none.
  void Toggle();
  // Indexes and opens `path` and starts playing; false when it cannot be opened.
  bool OpenFile(const QString& path);
  // The Open button: asks for a file (while nothing plays) and opens it.
  void OpenChosen();
  // Leaves the view: player stopped, group hidden.  The file stays open.
  void Close();
  bool IsOpen() const { return open_; }
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  media::FilePlayer& Player() { return player_; }
  int PlaybackSpeed() const { return player_.PlaybackSpeed(); }
  // The speed button: shows the popup, and the speed goes back to its default.
  void OpenSpeedPopup();
  CSpeedDlg* SpeedPopup() const { return speedDlg_; }

  // Places both lines for a client area of `clientSize` whose right-hand column of controls
  // starts at `columnLeft`.
  void Place(QSize clientSize, int columnLeft);
  // Where the button row's free room starts, right of the transport buttons.
  // The logical (left-to-right) right edge of the transport buttons.
  int TransportRight() const;
  void RefreshTexts();

  // The transport buttons' group and the line of times and the slider.
  QWidget* Group() const { return group_; }
  QWidget* TimeLine() const { return timeLine_; }
  CIconButton* Button(const QString& name) const;
  CTipSlider* Slider() const { return slider_; }
  QPushButton* SpeedButton() const { return speedButton_; }
  QLabel* FromLabel() const { return from_; }
  QLabel* ToLabel() const { return to_; }
  QLabel* CurrentLabel() const { return current_; }

 signals:
  // A note for the window's status line (a DVR session closed to play a file).
  void StatusNote(const QString& text);
  // The view opened or closed: the window places its row anew.
  void ViewShown(bool shown);

 private:
  // Play thread.
  void RecordShown(int position, const media::FileRecordLine& line) override;
  void PositionChanged(int position) override;
  void PlayingEnded() override;

  void PostReports();
  void TakeReports();
  void StartPlaying();
  void SetView(link::ViewMode viewMode);
  void SetSpeed(int speed);
  void EnableTransport(bool enabled);
  void ShowRow(bool shown);
  void SeekTo(int position);
  CIconButton* MakeButton(const QString& name, const QString& icon, int tipId);

  ViewHost& window_;
  media::FilePlayer player_;
  FileChooser chooser_;
  bool open_ = false;

  QWidget* group_ = nullptr;
  QWidget* timeLine_ = nullptr;
  int transportRight_ = 0;  // set by Place
  std::vector<CIconButton*> buttons_;
  CTipSlider* slider_ = nullptr;
  QPushButton* speedButton_ = nullptr;
  QLabel* from_ = nullptr;
  QLabel* to_ = nullptr;
  QLabel* current_ = nullptr;
  CSpeedDlg* speedDlg_ = nullptr;

  std::mutex reportMutex_;
  bool pendingShown_ = false;  // under reportMutex_: a record was shown since the last report
  int pendingPosition_ = -1;   // under reportMutex_
  bool pendingEnded_ = false;  // under reportMutex_
  bool posted_ = false;        // under reportMutex_
};

}  // namespace tessaly::shell
