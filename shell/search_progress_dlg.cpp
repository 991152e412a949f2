#include "shell/search_progress_dlg.h"

#include <QFontMetrics>
#include <algorithm>

#include "i18n/format_text.h"
#include "i18n/string_ids.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

QString Countdown(int seconds) {
  return QString::fromStdString(i18n::FormatText(UiText(strings::kSearchingCountdown).toStdString(),
                                                 {static_cast<long long>(seconds)}));
}

// The label takes the Cancel button's place when the stop is under way.
constexpr QPoint kStopLabelAt{90, 18};

}  // namespace

CSearchProgressDlg::CSearchProgressDlg(std::function<void()> stopSearch, QWidget* parent)
    : QDialog(parent), stopSearch_(std::move(stopSearch)) {
  setObjectName(QStringLiteral("searchProgress"));
  setModal(true);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("searchLabel"));
  label_->setGeometry(20, 14, 260, 22);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setGeometry(110, 50, 80, 26);
  connect(cancel_, &QPushButton::clicked, this, &CSearchProgressDlg::CancelSearch);
  tick_.setInterval(timing_.tickMs);
  connect(&tick_, &QTimer::timeout, this, &CSearchProgressDlg::Tick);
  grace_.setSingleShot(true);
  connect(&grace_, &QTimer::timeout, this, [this] { Finish(Outcome::kCancelled); });
}

void CSearchProgressDlg::Start() {
  outcome_ = Outcome::kNone;
  stopping_ = false;
  remaining_ = timing_.countdown;
  setWindowTitle(UiText(strings::kSearching, "DVR is searching data ..."));
  // Wide enough for the longest of the texts in the language in use.
  const QFontMetrics metrics(label_->font());
  int textWidth = 260;
  for (const QString& text : {Countdown(timing_.countdown), UiText(strings::kSearching),
                              UiText(strings::kStopSearching)}) {
    textWidth = std::max(textWidth, metrics.horizontalAdvance(text) + 8);
  }
  setFixedSize(textWidth + 40, 90);
  cancel_->setText(UiText(strings::kCancelButton));
  cancel_->resize(std::max(80, cancel_->sizeHint().width()), 26);
  cancel_->move((width() - cancel_->width()) / 2, 50);
  label_->setGeometry(20, 14, textWidth, 22);
  label_->setText(Countdown(remaining_));
  cancel_->hide();
  tick_.start(timing_.tickMs);
  open();
}

void CSearchProgressDlg::Tick() {
  --remaining_;
  if (remaining_ >= 1) {
    label_->setText(Countdown(remaining_));
    return;
  }
  // The countdown is over: Cancel is offered from now on.
  label_->setText(UiText(strings::kSearching));
  tick_.stop();
  cancel_->show();
}

void CSearchProgressDlg::CancelSearch() {
  if (stopping_ || !isVisible()) return;
  stopping_ = true;
  if (stopSearch_) stopSearch_();
  tick_.stop();
  label_->setText(UiText(strings::kStopSearching));
  // Where Cancel was, as tall as it and wide enough for the text.
  label_->setGeometry(QRect(
      kStopLabelAt,
      QSize(std::max(cancel_->width(), label_->fontMetrics().horizontalAdvance(label_->text()) + 8),
            cancel_->height())));
  cancel_->hide();
  grace_.start(timing_.stopGraceMs);
}

void CSearchProgressDlg::Answered() {
  // The answer to the stop request does not cut the grace period short: the operator sees
  // "Stop searching ..." for the whole of it.
  if (!isVisible() || stopping_) return;
  Finish(Outcome::kAnswered);
}

void CSearchProgressDlg::reject() {
  if (cancel_->isVisible()) CancelSearch();
}

void CSearchProgressDlg::Finish(Outcome outcome) {
  tick_.stop();
  grace_.stop();
  outcome_ = outcome;
  stopping_ = false;
  done(outcome == Outcome::kAnswered ? QDialog::Accepted : QDialog::Rejected);
  emit Ended(outcome);
}

}  // namespace tessaly::shell
