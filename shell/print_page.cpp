#include "shell/print_page.h"

#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>

#include "i18n/format_text.h"
#include "i18n/string_ids.h"
#include "shell/ui_text.h"
#include "video/render/cell_font.h"
#include "video/render/snapshot.h"

namespace tessaly::shell {
namespace {

// The camera and date/time texts are kept to 31 characters.
constexpr int kMaxTextLength = 31;

QFont PageFont(const QString& family, int cellHeight, QFont::Weight weight) {
  QFont font =
      video::FontWithCellHeight(family, std::max(cellHeight, 1), video::Smoothing::kAntialiased);
  font.setWeight(weight);
  return font;
}

void DrawTextAt(QPainter& painter, QPoint topLeft, const QString& text) {
  // Top-left anchored like a text-out call; no mnemonic processing, so "Date&Time" stays whole.
  // The anchor is absolute: in a right-to-left language the text still starts at topLeft.
  painter.drawText(QRect(topLeft, QSize(1, 1)),
                   Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextDontClip, text);
}

// On paper and in a PDF the picture goes in at its source size and the page scales it: the
// document then holds the 720 x 576 pixels that were shown, not thousands of pixels of a 600 dpi
// raster of the area, and no JPEG generation blurs them.  On a screen it is stretched here.
void DrawPagePicture(QPainter& painter, const QRect& target, const video::Picture& picture) {
  const QPaintEngine* engine = painter.paintEngine();
  const bool document =
      (engine != nullptr && engine->type() == QPaintEngine::Pdf) ||
      (painter.device() != nullptr && painter.device()->devType() == QInternal::Printer);
  if (!document) {
    picture.DrawStretched(painter, target);
    return;
  }
  if (!picture.IsValid() || target.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  painter.drawImage(QRectF(target), picture.image());
  painter.restore();
}

}  // namespace

PrintContent MakePrintContent(const video::Picture& pane, int channel, std::string_view timeText,
                              int aviFormat) {
  PrintContent content;
  content.picture = video::ResampleToStandard(pane, aviFormat);
  content.title = UiText(strings::kPrintTitle);
  content.cameraLabel = UiText(strings::kPrintCamera);
  content.dateLabel = UiText(strings::kPrintDateTime);
  content.cameraText =
      QString::fromStdString(i18n::FormatText(UiText(strings::kCameraTitle).toStdString(),
                                              {static_cast<long long>(channel) + 1}))
          .left(kMaxTextLength);
  content.dateText = (QStringLiteral(" : ") +
                      QString::fromUtf8(timeText.data(), static_cast<int>(timeText.size())))
                         .left(kMaxTextLength);
  return content;
}

PrinterMetrics MetricsOf(const QPaintDevice& device) {
  return {device.logicalDpiX(), device.logicalDpiY(), device.width(), device.height()};
}

PrinterMetrics DefaultPrinterMetrics() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return kAssumedPrinter;
  QPrinter printer(info, QPrinter::HighResolution);
  const PrinterMetrics metrics = MetricsOf(printer);
  if (metrics.dpiX <= 0 || metrics.dpiY <= 0 || metrics.width <= metrics.dpiX ||
      metrics.height <= metrics.dpiY) {
    return kAssumedPrinter;
  }
  return metrics;
}

PageGrid GridFor(const PrinterMetrics& metrics, QPoint origin) {
  PageGrid grid;
  grid.x0 = origin.x() + metrics.dpiX / 2;
  grid.y0 = origin.y() + metrics.dpiY / 2;
  grid.ux = std::max(metrics.width - metrics.dpiX, 0) / 17;
  grid.uy = std::max(metrics.height - metrics.dpiY, 0) / 26;
  return grid;
}

PageElements ElementsFor(const PageGrid& g) {
  PageElements e;
  e.title = {g.x0 + g.ux, g.y0 + 2 * g.ux};
  e.titleHeight = g.uy;
  e.rule = QLine(g.x0 + g.ux, g.y0 + 3 * g.uy, g.x0 + 16 * g.ux, g.y0 + 3 * g.uy);
  e.picture = QRect(g.x0 + 2 * g.ux, g.y0 + 5 * g.uy, 13 * g.ux, 9 * g.uy);
  e.cameraLabel = {g.x0 + 4 * g.ux, g.y0 + 19 * g.uy};
  e.cameraText = {g.x0 + 7 * g.ux, g.y0 + 19 * g.uy};
  e.dateLabel = {g.x0 + 4 * g.ux, g.y0 + 21 * g.uy};
  e.dateText = {g.x0 + 7 * g.ux, g.y0 + 21 * g.uy};
  e.textHeight = g.uy / 2;
  return e;
}

void DrawPrintPage(QPainter& painter, const PageGrid& grid, const PrintContent& content) {
  const PageElements e = ElementsFor(grid);
  painter.save();
  painter.setPen(Qt::black);
  painter.setFont(PageFont(QStringLiteral("Verdana"), e.titleHeight, QFont::Bold));
  DrawTextAt(painter, e.title, content.title);
  painter.setFont(PageFont(QStringLiteral("Lucida Console"), e.textHeight, QFont::Normal));
  DrawTextAt(painter, e.cameraLabel, content.cameraLabel);
  DrawTextAt(painter, e.cameraText, content.cameraText);
  DrawTextAt(painter, e.dateLabel, content.dateLabel);
  DrawTextAt(painter, e.dateText, content.dateText);
  painter.setPen(QPen(Qt::black, e.ruleWidth, Qt::SolidLine));
  painter.drawLine(e.rule);
  DrawPagePicture(painter, e.picture, content.picture);
  painter.restore();
}

PreviewPage LayOutPreview(const QRect& area, const PrinterMetrics& metrics) {
  PreviewPage preview;
  const int availableWidth = std::max(area.width() - 30, 1);
  const int availableHeight = std::max(area.height() - 30, 1);
  if (metrics.width <= 0 || metrics.height <= 0) return preview;
  // A portrait page takes the area's height, a landscape one its width; when the other side
  // would then overflow, the page fits that side instead.
  const bool byHeight =
      metrics.width < metrics.height &&
      static_cast<long long>(availableHeight) * metrics.width / metrics.height <= availableWidth;
  const double scale = byHeight ? static_cast<double>(availableHeight) / metrics.height
                                : static_cast<double>(availableWidth) / metrics.width;
  const int pageWidth = byHeight ? static_cast<int>(metrics.width * scale) : availableWidth;
  const int pageHeight = byHeight ? availableHeight : static_cast<int>(metrics.height * scale);
  preview.page = QRect(area.left() + (area.width() - pageWidth) / 2,
                       area.top() + (area.height() - pageHeight) / 2, pageWidth, pageHeight);
  const PrinterMetrics scaled{static_cast<int>(metrics.dpiX * scale),
                              static_cast<int>(metrics.dpiY * scale), pageWidth, pageHeight};
  preview.grid = GridFor(scaled, preview.page.topLeft());
  return preview;
}

void DrawPreview(QPainter& painter, const QRect& area, const PrinterMetrics& metrics,
                 const PrintContent& content) {
  painter.fillRect(area, Qt::gray);
  const PreviewPage preview = LayOutPreview(area, metrics);
  if (preview.page.isEmpty()) return;
  painter.fillRect(preview.page.translated(2, 2), Qt::black);
  painter.fillRect(preview.page, Qt::white);
  DrawPrintPage(painter, preview.grid, content);
}

bool PrintPicture(QPrinter& printer, const PrintContent& content) {
  printer.setDocName(UiText(strings::kPrintDocument));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  DrawPrintPage(painter, GridFor(MetricsOf(printer)), content);
  if (!painter.end()) return false;
  return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

bool SavePicturePdf(const QString& path, const PrinterMetrics& metrics,
                    const PrintContent& content) {
  if (metrics.dpiX <= 0 || metrics.dpiY <= 0 || metrics.width <= 0 || metrics.height <= 0) {
    return false;
  }
  // Written whole or not at all: the document goes to a temporary file that replaces `path`
  // only once it is complete.  The page is camera footage: owner-only.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  bool drawn = false;
  {
    QPdfWriter writer(&file);
    writer.setTitle(UiText(strings::kPrintDocument));
    writer.setCreator(QStringLiteral("Tessaly"));
    writer.setResolution(metrics.dpiX);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(static_cast<double>(metrics.width) / metrics.dpiX,
                                        static_cast<double>(metrics.height) / metrics.dpiY),
                                 QPageSize::Inch, QString(), QPageSize::ExactMatch));
    QPainter painter;
    if (painter.begin(&writer)) {
      DrawPrintPage(painter, GridFor(MetricsOf(writer)), content);
      drawn = painter.end();
    }
  }
  if (!drawn || file.error() != QFileDevice::NoError) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace tessaly::shell
