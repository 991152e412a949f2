// CSearchProgressDlg: shown while the DVR searches its disk for a moment.  A countdown label,
// and a Cancel button that appears only after the countdown (the DVR needs that long before a
// stop makes sense).  Cancel asks the DVR to stop searching and closes after a grace period that
// lets the DVR take the stop in; the window stays responsive throughout.  The session's answer
// closes the dialog at any time.  GUI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace tessaly::shell {

class CSearchProgressDlg final : public QDialog {
  Q_OBJECT

 public:
  struct Timing {
    int countdown = 8;       // seconds shown, and seconds until Cancel appears
    int tickMs = 1000;       // one countdown step
    int stopGraceMs = 4000;  // "Stop searching ..." stays this long after Cancel
  };
  enum class Outcome { kNone, kAnswered, kCancelled };

  // `stopSearch` sends the stop request.
  CSearchProgressDlg(std::function<void()> stopSearch, QWidget* parent);
  void SetTiming(const Timing& timing) { timing_ = timing; }

  // Shows the dialog (modal to the window, without a nested event loop) and starts counting.
  void Start();
  // The DVR answered: closes at once.
  void Answered();
  // The Cancel button.
  void CancelSearch();
  Outcome LastOutcome() const { return outcome_; }
  bool Stopping() const { return stopping_; }

  QLabel* Label() const { return label_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void Ended(Outcome outcome);

 protected:
  // Escape and the close box do what Cancel does once it is offered, nothing before.
  void reject() override;

 private:
  void Tick();
  void Finish(Outcome outcome);

  std::function<void()> stopSearch_;
  Timing timing_;
  QLabel* label_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer tick_;   // the countdown; Cancel appears when it ends
  QTimer grace_;  // the pause after the stop request
  int remaining_ = 0;
  bool stopping_ = false;
  Outcome outcome_ = Outcome::kNone;
};

}  // namespace tessaly::shell
