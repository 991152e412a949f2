// The print dialog of one pane's picture: a scaled preview of the page, "&Print...", "Save as
// PDF..." (the same page as a document, which needs no printer) and "&Close".  Opened modally from
// the pane menu; it takes a copy of the pane's picture and texts when it opens, so frames arriving
// meanwhile change nothing on the page.
#pragma once

#include <QDialog>
#include <QFrame>
#include <functional>

#include "shell/print_page.h"

class QPrinter;
class QPushButton;

namespace tessaly::shell {

// The preview area: grey, the page's shadow and the page with its elements.
class PrintPreviewArea : public QFrame {
 public:
  PrintPreviewArea(const PrintContent& content, const PrinterMetrics& metrics, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PrintContent& content_;
  const PrinterMetrics metrics_;
};

class CPrintImageDlg : public QDialog {
  Q_OBJECT

 public:
  // Asks the operator for a printer and its settings; false: cancelled.  Replaceable for tests.
  using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
  // Asks for the PDF file to write; empty: cancelled.  Replaceable for tests.
  using PdfPathChooser = std::function<QString(QWidget* parent)>;

  // `metrics` is the printer the preview assumes (DefaultPrinterMetrics()).
  CPrintImageDlg(PrintContent content, const PrinterMetrics& metrics, QWidget* parent);

  void SetPrinterChooser(PrinterChooser chooser) { chooser_ = std::move(chooser); }
  void SetPdfPathChooser(PdfPathChooser chooser) { pdfChooser_ = std::move(chooser); }
  // Prints on `printer` with the wait cursor shown; false when nothing could be printed.
  bool PrintTo(QPrinter& printer);

  const PrintContent& Content() const { return content_; }
  PrintPreviewArea* Preview() const { return preview_; }
  QPushButton* PrintButton() const { return printButton_; }
  QPushButton* PdfButton() const { return pdfButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

 protected:
  // Enter and Escape neither print nor close.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnPrint();
  void OnSavePdf();

  PrintContent content_;
  const PrinterMetrics metrics_;
  PrintPreviewArea* preview_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QPushButton* pdfButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  PrinterChooser chooser_;
  PdfPathChooser pdfChooser_;
};

// The platform print dialog: no selection, no page range, no print to file.
bool ChoosePrinter(QPrinter& printer, QWidget* parent);
// The save-file dialog for the PDF document, proposing "image.pdf".
QString ChoosePdfPath(QWidget* parent);

}  // namespace tessaly::shell
