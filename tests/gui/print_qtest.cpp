// The printed page of a pane's picture: its unit grid, where each element lands when the page is
// drawn, the scaled preview, printing to a PDF file, and the print dialog's buttons and keys.
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/print_image_dlg.h"
#include "shell/print_page.h"

namespace shell = tessaly::shell;
namespace video = tessaly::video;

namespace {

video::Picture Filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_BGR888);
  image.fill(colour);
  return video::Picture(image);
}

shell::PrintContent Content() {
  return shell::MakePrintContent(Filled(352, 240, QColor(0, 160, 0)), 4, "2026/12/24 03:00:00", 1);
}

bool HasDark(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 100) return true;
    }
  }
  return false;
}

bool HaveTool(const QString& name) {
  return !QStandardPaths::findExecutable(name).isEmpty();
}

// Standard output of a tool run to its end.
QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT

 private slots:
  void Grid_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("printable");
    QTest::addColumn<int>("ux");
    QTest::addColumn<int>("uy");
    QTest::newRow("A4 at 600 dpi") << 600 << QSize(4960, 7016) << 256 << 246;
    QTest::newRow("assumed printer") << 600 << QSize(4600, 6700) << 235 << 234;
    QTest::newRow("letter at 300 dpi") << 300 << QSize(2550, 3300) << 132 << 115;
  }
  void Grid() {
    QFETCH(int, dpi);
    QFETCH(QSize, printable);
    QFETCH(int, ux);
    QFETCH(int, uy);
    const shell::PageGrid g = shell::GridFor({dpi, dpi, printable.width(), printable.height()});
    QCOMPARE(g.x0, dpi / 2);
    QCOMPARE(g.y0, dpi / 2);
    QCOMPARE(g.ux, ux);
    QCOMPARE(g.uy, uy);
    const shell::PageElements e = shell::ElementsFor(g);
    // The title's top follows the horizontal unit; the rule sits three vertical units down.
    QCOMPARE(e.title, QPoint(g.x0 + ux, g.y0 + 2 * ux));
    QCOMPARE(e.titleHeight, uy);
    QCOMPARE(e.rule, QLine(g.x0 + ux, g.y0 + 3 * uy, g.x0 + 16 * ux, g.y0 + 3 * uy));
    QCOMPARE(e.picture, QRect(g.x0 + 2 * ux, g.y0 + 5 * uy, 13 * ux, 9 * uy));
    QCOMPARE(e.cameraLabel, QPoint(g.x0 + 4 * ux, g.y0 + 19 * uy));
    QCOMPARE(e.cameraText, QPoint(g.x0 + 7 * ux, g.y0 + 19 * uy));
    QCOMPARE(e.dateLabel, QPoint(g.x0 + 4 * ux, g.y0 + 21 * uy));
    QCOMPARE(e.dateText, QPoint(g.x0 + 7 * ux, g.y0 + 21 * uy));
    QCOMPARE(e.textHeight, uy / 2);
  }

  void ContentByWidthAndStandard_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("aviFormat");
    QTest::addColumn<QSize>("printed");
    QTest::newRow("352 PAL") << 352 << 1 << QSize(320, 288);
    QTest::newRow("600 NTSC") << 600 << 0 << QSize(320, 240);
    QTest::newRow("601 NTSC") << 601 << 0 << QSize(720, 480);
    QTest::newRow("720 PAL") << 720 << 1 << QSize(720, 576);
  }
  void ContentByWidthAndStandard() {
    QFETCH(int, width);
    QFETCH(int, aviFormat);
    QFETCH(QSize, printed);
    const shell::PrintContent c =
        shell::MakePrintContent(Filled(width, 240, Qt::red), 15, "2026/01/02 03:04:05", aviFormat);
    QCOMPARE(QSize(c.picture.width(), c.picture.height()), printed);
    QCOMPARE(c.title, QStringLiteral("Digital Video Record"));
    QCOMPARE(c.cameraLabel, QStringLiteral("Camera"));
    QCOMPARE(c.cameraText, QStringLiteral("CamNo 16  "));
    QCOMPARE(c.dateLabel, QStringLiteral("Date&Time"));
    QCOMPARE(c.dateText, QStringLiteral(" : 2026/01/02 03:04:05"));
    // A time text longer than the field is cut to 31 characters.
    const auto longer = shell::MakePrintContent(Filled(8, 8, Qt::red), 0, std::string(60, '9'), 0);
    QCOMPARE(longer.dateText.size(), 31);
  }

  // Drawn on a white page: the rule is black, the picture fills its rectangle, the texts are where
  // the grid puts them and nothing stands outside the elements.
  void PageElementsLandOnTheGrid() {
    const shell::PrinterMetrics metrics{100, 100, 850, 1100};
    QImage page(metrics.width, metrics.height, QImage::Format_RGB32);
    page.fill(Qt::white);
    const shell::PageGrid g = shell::GridFor(metrics);
    {
      QPainter painter(&page);
      shell::DrawPrintPage(painter, g, Content());
    }
    const shell::PageElements e = shell::ElementsFor(g);
    QCOMPARE(page.pixelColor(e.rule.center()), QColor(Qt::black));
    QCOMPARE(page.pixelColor(e.rule.p1() + QPoint(5, 0)), QColor(Qt::black));
    QCOMPARE(page.pixelColor(e.rule.center() + QPoint(0, 4)), QColor(Qt::white));
    QCOMPARE(page.pixelColor(e.picture.topLeft()), QColor(0, 160, 0));
    QCOMPARE(page.pixelColor(e.picture.bottomRight()), QColor(0, 160, 0));
    QCOMPARE(page.pixelColor(e.picture.bottomRight() + QPoint(1, 1)), QColor(Qt::white));
    QVERIFY(HasDark(page, QRect(e.title, QSize(4 * g.ux, g.uy))));
    for (QPoint at : {e.cameraLabel, e.cameraText, e.dateLabel, e.dateText}) {
      QVERIFY(HasDark(page, QRect(at, QSize(2 * g.ux, e.textHeight))));
    }
    // The margin above the title and the band between the date and the page's foot stay blank.
    QVERIFY(!HasDark(page, QRect(0, 0, metrics.width, e.title.y())));
    QVERIFY(!HasDark(page, QRect(0, e.dateText.y() + g.uy, metrics.width,
                                 metrics.height - e.dateText.y() - g.uy)));
  }

  // Without a printer the preview shows the assumed page, fitted to the area less 30 pixels.
  void PreviewScalesThePage() {
    const QRect area(0, 0, 330, 430);
    const shell::PreviewPage p = shell::LayOutPreview(area, shell::kAssumedPrinter);
    QCOMPARE(p.page.height(), 400);
    QCOMPARE(p.page.width(), 274);
    QCOMPARE(p.page.center().x(), area.center().x());
    QCOMPARE(p.page.top(), 15);
    // A landscape page takes the width; a portrait page in a wide, low area keeps inside it.
    QCOMPARE(shell::LayOutPreview(area, {600, 600, 6700, 4600}).page.width(), 300);
    QVERIFY(shell::LayOutPreview(QRect(0, 0, 200, 800), shell::kAssumedPrinter).page.width() <=
            170);

    QImage image(area.size(), QImage::Format_RGB32);
    {
      QPainter painter(&image);
      shell::DrawPreview(painter, area, shell::kAssumedPrinter, Content());
    }
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::gray));
    QCOMPARE(image.pixelColor(p.page.bottomRight() + QPoint(2, 2)), QColor(Qt::black));
    QCOMPARE(image.pixelColor(p.page.topLeft() + QPoint(3, 3)), QColor(Qt::white));
    const shell::PageElements e = shell::ElementsFor(p.grid);
    QCOMPARE(image.pixelColor(e.picture.center()), QColor(0, 160, 0));
    QCOMPARE(image.pixelColor(e.rule.center()), QColor(Qt::black));
  }

  void PrintsOnePageToPdf() {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("page.pdf"));
    QVERIFY(shell::PrintPicture(printer, Content()));
    QCOMPARE(printer.docName(), QStringLiteral("Print ..."));
    QFile file(dir.filePath("page.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
             1);
    QVERIFY(pdf.contains("/Subtype /Image"));
    if (HaveTool("pdfimages")) {
      // The printer gets the picture at its print size (320 x 288 for this PAL picture).
      const QStringList images =
          Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.fileName()})
              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      QCOMPARE(images.size(), 3);
      const QStringList fields = images[2].simplified().split(QLatin1Char(' '));
      QCOMPARE(fields.value(3), QStringLiteral("320"));
      QCOMPARE(fields.value(4), QStringLiteral("288"));
    }
    const QByteArray shots = qgetenv("TESSALY_SCREENSHOT_DIR");
    if (!shots.isEmpty())
      QFile::copy(file.fileName(), QString::fromLocal8Bit(shots) + "/print.pdf");

    // A document that cannot start reports it.
    QPrinter nowhere(QPrinter::HighResolution);
    nowhere.setOutputFormat(QPrinter::PdfFormat);
    nowhere.setOutputFileName(dir.filePath("no/such/page.pdf"));
    QVERIFY(!shell::PrintPicture(nowhere, Content()));
  }

  // "Save as PDF..." writes the page a printer would get, as a document that needs no printer:
  // poppler renders it with the picture in its place, and the picture is embedded at its source
  // size.
  void SavesThePageAsPdf() {
    if (!HaveTool("pdftoppm") || !HaveTool("pdfimages")) QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    const shell::PrintContent content =
        shell::MakePrintContent(Filled(720, 576, QColor(0, 160, 0)), 4, "2026/12/24 03:00:00", 1);
    QVERIFY(shell::SavePicturePdf(pdf, shell::kAssumedPrinter, content));
    QCOMPARE(QFileInfo(pdf).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // pdfimages -list: a header of two lines, then one line per image ("page num type width
    // height ...").
    const QStringList images = Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(images.size(), 3);
    const QStringList fields = images[2].simplified().split(QLatin1Char(' '));
    QCOMPARE(fields.value(3), QStringLiteral("720"));
    QCOMPARE(fields.value(4), QStringLiteral("576"));

    // Rendered at 60 dpi the page is the assumed printer's page, laid out on its grid.
    constexpr int kDpi = 60;
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    QVERIFY(!page.isNull());
    const shell::PrinterMetrics scaled{kDpi, kDpi, shell::kAssumedPrinter.width * kDpi / 600,
                                       shell::kAssumedPrinter.height * kDpi / 600};
    QVERIFY(qAbs(page.width() - scaled.width) <= 1);
    QVERIFY(qAbs(page.height() - scaled.height) <= 1);
    const shell::PageElements e = shell::ElementsFor(shell::GridFor(scaled));
    const QColor middle = page.pixelColor(e.picture.center());
    QVERIFY2(middle.red() < 30 && qAbs(middle.green() - 160) < 30 && middle.blue() < 30,
             qPrintable(middle.name()));
    QVERIFY(HasDark(page, QRect(e.rule.p1() - QPoint(0, 2), e.rule.p2() + QPoint(0, 2))));
    QCOMPARE(page.pixelColor(5, 5), QColor(Qt::white));

    // A document that cannot be written leaves no file.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/page.pdf"));
    QVERIFY(!shell::SavePicturePdf(nowhere, shell::kAssumedPrinter, content));
    QVERIFY(!QFile::exists(nowhere));
  }

  // The dialog's "Save as PDF...": a cancelled choice keeps the dialog open, a chosen file gets
  // the page and the dialog closes.
  void DialogSavesPdf() {
    QTemporaryDir dir;
    shell::CPrintImageDlg dialog(Content(), shell::kAssumedPrinter, nullptr);
    QCOMPARE(dialog.PdfButton()->text(), QStringLiteral("Save as PDF..."));
    QString chosen;
    dialog.SetPdfPathChooser([&](QWidget*) { return chosen; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.PdfButton()->click();
    QVERIFY(dialog.isVisible());
    chosen = dir.filePath(QStringLiteral("dialog.pdf"));
    dialog.PdfButton()->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF-"));
  }

  // Enter and Escape neither print nor close; a cancelled printer choice keeps the dialog open;
  // a chosen printer gets the page and the dialog closes.
  void DialogButtonsAndKeys() {
    QTemporaryDir dir;
    shell::CPrintImageDlg dialog(Content(), shell::kAssumedPrinter, nullptr);
    QCOMPARE(dialog.PrintButton()->text(), QStringLiteral("&Print..."));
    QCOMPARE(dialog.CloseButton()->text(), QStringLiteral("&Close"));
    int chosen = 0;
    bool accept = false;
    dialog.SetPrinterChooser([&](QPrinter& printer, QWidget*) {
      ++chosen;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(dir.filePath("dialog.pdf"));
      return accept;
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(&dialog, key);
      QVERIFY(dialog.isVisible());
    }
    QCOMPARE(chosen, 0);

    dialog.PrintButton()->click();
    QCOMPARE(chosen, 1);
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFile::exists(dir.filePath("dialog.pdf")));

    accept = true;
    dialog.PrintButton()->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(dir.filePath("dialog.pdf")).size() > 0);

    shell::CPrintImageDlg closing(Content(), shell::kAssumedPrinter, nullptr);
    closing.show();
    closing.CloseButton()->click();
    QVERIFY(!closing.isVisible());
  }

  // The preview widget paints the page (a picture saved for a look at the dialog).
  void PreviewWidgetPaints() {
    shell::CPrintImageDlg dialog(Content(), shell::kAssumedPrinter, nullptr);
    dialog.resize(460, 480);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.Preview()->grab().toImage();
    const QRect inner = dialog.Preview()->contentsRect();
    const shell::PreviewPage p = shell::LayOutPreview(inner, shell::kAssumedPrinter);
    QCOMPARE(shot.pixelColor(p.page.topLeft() + QPoint(3, 3)), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(shell::ElementsFor(p.grid).picture.center()), QColor(0, 160, 0));
    // With TESSALY_SCREENSHOT_DIR set, the dialog is saved there as print-dialog.png.
    const QByteArray dir = qgetenv("TESSALY_SCREENSHOT_DIR");
    if (!dir.isEmpty()) dialog.grab().save(QString::fromLocal8Bit(dir) + "/print-dialog.png");
  }
};

QTEST_MAIN(PrintTest)
#include "print_qtest.moc"
