#include "shell/avi_save_dlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/string_ids.h"
#include "shell/ui_text.h"

namespace tessaly::shell {
namespace {

QString DefaultBrowse(QWidget* parent, const QString& initial) {
  // A save dialog: the name may be new (a file that must already exist would refuse every new
  // export name).  The folder must exist.
  return QFileDialog::getSaveFileName(parent, QString(), initial, UiText(strings::kAviFilter),
                                      nullptr, QFileDialog::DontConfirmOverwrite);
}

}  // namespace

QString AviBaseFileName(const QString& typed) {
  QString name = typed.trimmed();
  if (name.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive)) name.chop(4);
  return name;
}

CSaveAviDlg::CSaveAviDlg(QWidget* parent) : QDialog(parent), browser_(DefaultBrowse) {
  setObjectName(QStringLiteral("saveAviDialog"));
  setModal(true);
  label_ = new QLabel(this);
  fileName_ = new QLineEdit(this);
  fileName_->setObjectName(QStringLiteral("aviFileName"));
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName(QStringLiteral("aviBrowse"));
  selectAll_ = new QPushButton(this);
  unselectAll_ = new QPushButton(this);
  ok_ = new QPushButton(this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(label_);
  nameRow->addWidget(fileName_, 1);
  nameRow->addWidget(browse_);
  auto* grid = new QGridLayout;
  for (int i = 0; i < kAviDialogChannels; ++i) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("aviChannel%1").arg(i + 1));
    grid->addWidget(box, i / 8, i % 8);
    connect(box, &QCheckBox::clicked, this,
            [this, i](bool checked) { chosen_[static_cast<std::size_t>(i)] = checked; });
    boxes_[static_cast<std::size_t>(i)] = box;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll_);
  buttons->addWidget(unselectAll_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(nameRow);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(browse_, &QPushButton::clicked, this, &CSaveAviDlg::Browse);
  connect(selectAll_, &QPushButton::clicked, this, &CSaveAviDlg::SelectAll);
  connect(unselectAll_, &QPushButton::clicked, this, &CSaveAviDlg::UnselectAll);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(fileName_, &QLineEdit::textChanged, this, &CSaveAviDlg::UpdateOk);
  UpdateOk();
}

void CSaveAviDlg::Prepare(int channelCount) {
  channelCount_ = std::clamp(channelCount, 0, kAviDialogChannels);
  setWindowTitle(UiText(strings::kSaveAviTitle));
  label_->setText(UiText(strings::kLabelFilename));
  browse_->setToolTip(UiText(strings::kTipAviFilename));
  selectAll_->setText(UiText(strings::kSelectAll));
  unselectAll_->setText(UiText(strings::kUnselectAll));
  ok_->setText(UiText(strings::kOkButton));
  cancel_->setText(UiText(strings::kCancelButton));
  const QString boxText = UiText(strings::kAviChannelBox);
  for (int i = 0; i < kAviDialogChannels; ++i) {
    QCheckBox* box = boxes_[static_cast<std::size_t>(i)];
    // "Cam%02d": the one number the text takes.
    box->setText(QString(boxText).replace(
        QStringLiteral("%02d"), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))));
    chosen_[static_cast<std::size_t>(i)] = i < channelCount_;
  }
  Refresh();
}

int CSaveAviDlg::Exec(int channelCount) {
  Prepare(channelCount);
  return exec() == QDialog::Accepted ? 1 : 0;
}

QString CSaveAviDlg::FileName() const {
  return fileName_->text();
}

void CSaveAviDlg::SetFileName(const QString& name) {
  fileName_->setText(name);
}

void CSaveAviDlg::SelectAll() {
  for (int i = 0; i < kAviDialogChannels; ++i)
    chosen_[static_cast<std::size_t>(i)] = i < channelCount_;
  Refresh();
}

void CSaveAviDlg::UnselectAll() {
  chosen_.fill(false);
  Refresh();
}

void CSaveAviDlg::Browse() {
  const QString chosen = browser_ ? browser_(this, QStringLiteral("capture")) : QString();
  if (!chosen.isEmpty()) fileName_->setText(chosen);
}

void CSaveAviDlg::Refresh() {
  for (int i = 0; i < kAviDialogChannels; ++i) {
    QCheckBox* box = boxes_[static_cast<std::size_t>(i)];
    box->setEnabled(i < channelCount_);
    box->setChecked(chosen_[static_cast<std::size_t>(i)]);
  }
}

void CSaveAviDlg::UpdateOk() {
  // Without a name the files would land, nameless, in whatever folder the program runs in.
  ok_->setEnabled(!AviBaseFileName(fileName_->text()).isEmpty());
}

}  // namespace tessaly::shell
