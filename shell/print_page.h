// The printed page of one pane's picture: a title, a rule, the picture, and the camera and
// date/time texts on a grid of 17 x 26 units inside half-inch margins.  The same drawing serves the
// printer and the print dialog's scaled preview.
#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>
#include <string_view>

#include "video/render/picture.h"

class QPaintDevice;
class QPainter;
class QPrinter;

namespace tessaly::shell {

// What the page is drawn from.
struct PrintContent {
  video::Picture picture;  // resampled to the print size
  QString title;           // "Digital Video Record"
  QString cameraLabel;     // "Camera"
  QString cameraText;      // "CamNo 05  "
  QString dateLabel;       // "Date&Time" (drawn as it stands, no mnemonic)
  QString dateText;        // " : 2026/12/24 03:00:00"
};

// The content for a pane showing `channel` (0-based) with `timeText`: the picture resampled to
// 320 x 240/288 or 720 x 480/576 by its width and `aviFormat`, the texts from the language in
// use, each at most 31 characters.
PrintContent MakePrintContent(const video::Picture& pane, int channel, std::string_view timeText,
                              int aviFormat);

// A printer's resolution (dots per inch) and printable size (dots).
struct PrinterMetrics {
  int dpiX = 0;
  int dpiY = 0;
  int width = 0;
  int height = 0;
};
// Assumed for the preview when no printer is installed.
constexpr PrinterMetrics kAssumedPrinter{600, 600, 4600, 6700};

PrinterMetrics MetricsOf(const QPaintDevice& device);
// The default printer's metrics, or kAssumedPrinter when there is none.
PrinterMetrics DefaultPrinterMetrics();

// The unit grid of a page: origin at half an inch in from the printable area's top-left corner
// (plus `origin`), ux = (width - dpiX) / 17, uy = (height - dpiY) / 26, integer division.
struct PageGrid {
  int x0 = 0;
  int y0 = 0;
  int ux = 0;
  int uy = 0;
};
PageGrid GridFor(const PrinterMetrics& metrics, QPoint origin = {});

// Where each element stands (left, top) on a grid.
struct PageElements {
  QPoint title;  // two horizontal units down: the title's place follows the width
  int titleHeight = 0;
  QLine rule;
  int ruleWidth = 5;
  QRect picture;
  QPoint cameraLabel;
  QPoint cameraText;
  QPoint dateLabel;
  QPoint dateText;
  int textHeight = 0;
};
PageElements ElementsFor(const PageGrid& grid);

// Draws the page's elements in the order title, camera label and text, date label and text,
// rule, picture.
void DrawPrintPage(QPainter& painter, const PageGrid& grid, const PrintContent& content);

// The preview: the page scaled to fit `area` less 30 pixels with its aspect ratio kept, centred,
// and its grid scaled with it.
struct PreviewPage {
  QRect page;
  PageGrid grid;
};
PreviewPage LayOutPreview(const QRect& area, const PrinterMetrics& metrics);
// Grey area, the page's black shadow 2 pixels right and down, the white page, its elements.
void DrawPreview(QPainter& painter, const QRect& area, const PrinterMetrics& metrics,
                 const PrintContent& content);

// Saves the page as a one-page PDF document at `path`, on a page of `metrics` (the page the
// preview shows, so the document looks as printed), the picture embedded at its source size.
// The file is complete or not there: false when it could not be written.
bool SavePicturePdf(const QString& path, const PrinterMetrics& metrics,
                    const PrintContent& content);

// Prints one page on `printer` as document "Print ...".  False when the document or its page
// could not be started or the printer reported an error.
bool PrintPicture(QPrinter& printer, const PrintContent& content);

}  // namespace tessaly::shell
