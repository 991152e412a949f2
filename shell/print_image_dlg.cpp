#include "shell/print_image_dlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/string_ids.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

PrintPreviewArea::PrintPreviewArea(const PrintContent& content, const PrinterMetrics& metrics,
                                   QWidget* parent)
    : QFrame(parent), content_(content), metrics_(metrics) {
  setObjectName(QStringLiteral("printPreview"));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setMinimumSize(300, 400);
}

void PrintPreviewArea::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    DrawPreview(painter, contentsRect(), metrics_, content_);
  }
  QFrame::paintEvent(event);
}

CPrintImageDlg::CPrintImageDlg(PrintContent content, const PrinterMetrics& metrics, QWidget* parent)
    : QDialog(parent),
      content_(std::move(content)),
      metrics_(metrics),
      chooser_(&ChoosePrinter),
      pdfChooser_(&ChoosePdfPath) {
  setWindowTitle(UiText(strings::kPrintImageTitle));
  preview_ = new PrintPreviewArea(content_, metrics, this);
  printButton_ = new QPushButton(UiText(strings::kPrintButton), this);
  printButton_->setObjectName(QStringLiteral("print"));
  pdfButton_ = new QPushButton(UiText(strings::kSavePdfButton), this);
  pdfButton_->setObjectName(QStringLiteral("savePdf"));
  closeButton_ = new QPushButton(UiText(strings::kCloseButton), this);
  closeButton_->setObjectName(QStringLiteral("close"));
  for (QPushButton* button : {printButton_, pdfButton_, closeButton_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(printButton_);
  buttons->addWidget(pdfButton_);
  buttons->addWidget(closeButton_);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(preview_, 1);
  layout->addLayout(buttons);
  connect(printButton_, &QPushButton::clicked, this, &CPrintImageDlg::OnPrint);
  connect(pdfButton_, &QPushButton::clicked, this, &CPrintImageDlg::OnSavePdf);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void CPrintImageDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool CPrintImageDlg::PrintTo(QPrinter& printer) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool printed = PrintPicture(printer, content_);
  QApplication::restoreOverrideCursor();
  return printed;
}

// A cancelled printer choice leaves the dialog open; otherwise it closes after the attempt, and
// a page that could not be printed says so rather than vanishing.
void CPrintImageDlg::OnPrint() {
  QPrinter printer(QPrinter::HighResolution);
  if (!chooser_ || !chooser_(printer, this)) return;
  if (!PrintTo(printer)) {
    QMessageBox::warning(this, UiText(strings::kErrorCaption), UiText(strings::kPrintFailed));
  }
  accept();
}

// Like printing: a cancelled choice leaves the dialog open, a written document closes it, and
// one that could not be written says so and leaves no file.
void CPrintImageDlg::OnSavePdf() {
  const QString path = pdfChooser_ ? pdfChooser_(this) : QString();
  if (path.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool saved = SavePicturePdf(path, metrics_, content_);
  QApplication::restoreOverrideCursor();
  if (!saved) {
    QMessageBox::warning(this, UiText(strings::kErrorCaption), UiText(strings::kPdfSaveFailed));
    return;
  }
  accept();
}

QString ChoosePdfPath(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, UiText(strings::kSaveImageTitle),
                                      QStringLiteral("image.pdf"), UiText(strings::kPdfFilter));
}

bool ChoosePrinter(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tessaly::shell
