#include "shell/pane_overlay.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "i18n/format_text.h"
#include "i18n/string_ids.h"
#include "shell/ui_text.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace tessaly::shell {
namespace {

// The pane's time texts read this way too.
const char* const kTimeFormat = "yyyy/MM/dd HH:mm:ss";
const QColor kNoVideoBand{0, 0, 0, 170};
const QColor kNoVideoText{255, 80, 80};
const QColor kFiguresBox{0, 0, 0, 150};

QFont OverlayFont(int pixelSize, bool bold) {
  QFont font;
  font.setPixelSize(std::max(9, pixelSize));
  font.setBold(bold);
  return font;
}

}  // namespace

PaneOverlay::PaneOverlay(PaneActivity& activity, const video::SplitLayout& layout,
                         const video::ChannelRenderer& renderer, Hooks hooks)
    : activity_(activity), layout_(layout), renderer_(renderer), hooks_(std::move(hooks)) {}

void PaneOverlay::Tick() {
  const bool runs = hooks_.streamRuns && hooks_.streamRuns();
  // A new layout blanks the panes and asks the DVR for its channels again.
  if (layout_.layout() != lastLayout_) {
    lastLayout_ = layout_.layout();
    activity_.Restart();
  }
  std::array<int, video::kPaneCount> watched{};
  for (int pane = 0; pane < video::kPaneCount; ++pane) {
    const int channel = renderer_.PaneChannel(pane);
    // A pane beyond the unit's channels has no camera to wait for.
    const bool judged =
        runs && layout_.inUse(pane) && channel >= 0 && channel < layout_.channelCount();
    watched[static_cast<std::size_t>(pane)] = judged ? channel : -1;
  }
  const std::uint32_t changed = activity_.Tick(watched);
  if (!hooks_.repaint) return;
  for (int pane = 0; pane < video::kPaneCount; ++pane) {
    if ((changed & (1u << pane)) != 0 || figuresShown_[static_cast<std::size_t>(pane)]) {
      hooks_.repaint(pane);
    }
  }
}

bool PaneOverlay::FiguresShown(int pane) const {
  return pane >= 0 && pane < video::kPaneCount && figuresShown_[static_cast<std::size_t>(pane)];
}

void PaneOverlay::SetFiguresShown(int pane, bool shown) {
  if (pane < 0 || pane >= video::kPaneCount) return;
  figuresShown_[static_cast<std::size_t>(pane)] = shown;
  if (hooks_.repaint) hooks_.repaint(pane);
}

QString PaneOverlay::LastPictureText(int pane) const {
  const std::int64_t ms = activity_.LastPictureWallMs(pane);
  if (ms <= 0) return {};
  const std::string time = QDateTime::fromMSecsSinceEpoch(ms).toString(kTimeFormat).toStdString();
  return QString::fromStdString(
      i18n::FormatText(UiText(strings::kPaneLastPicture).toStdString(), {std::string_view(time)}));
}

QString PaneOverlay::FiguresText(int pane) const {
  const PaneFigures figures = activity_.Figures(pane);
  return QString::fromStdString(
      i18n::FormatText(UiText(strings::kPaneFigures).toStdString(),
                       {static_cast<long long>(figures.picturesPerSecond),
                        static_cast<long long>(figures.kilobitsPerSecond)}));
}

void PaneOverlay::Draw(int pane, QPainter& painter, const QRect& pictureArea) const {
  if (pictureArea.isEmpty()) return;
  const bool noVideo = NoVideo(pane);
  const bool figures = FiguresShown(pane);
  if (!noVideo && !figures) return;
  painter.save();
  painter.setClipRect(pictureArea);
  if (noVideo) {
    // A band across the middle, over the frozen picture, readable in a 16-pane layout too.
    const int big = std::clamp(pictureArea.height() / 8, 10, 40);
    const QString last = LastPictureText(pane);
    const QFont title = OverlayFont(big, true);
    const QFont line = OverlayFont(big / 2, false);
    const int titleHeight = QFontMetrics(title).height();
    const int lineHeight = last.isEmpty() ? 0 : QFontMetrics(line).height();
    const int bandHeight = titleHeight + lineHeight + big / 2;
    const QRect band(pictureArea.left(), pictureArea.center().y() - bandHeight / 2,
                     pictureArea.width(), bandHeight);
    painter.fillRect(band, kNoVideoBand);
    painter.setPen(kNoVideoText);
    painter.setFont(title);
    const QRect titleRect(band.left(), band.top() + big / 4, band.width(), titleHeight);
    painter.drawText(titleRect, Qt::AlignCenter, UiText(strings::kPaneNoVideo, "No video"));
    if (!last.isEmpty()) {
      painter.setPen(Qt::white);
      painter.setFont(line);
      painter.drawText(QRect(band.left(), titleRect.bottom() + 1, band.width(), lineHeight),
                       Qt::AlignCenter, last);
    }
  }
  if (figures) {
    const QFont font = OverlayFont(std::clamp(pictureArea.height() / 16, 10, 16), false);
    const QFontMetrics metrics(font);
    const QString text = FiguresText(pane);
    const QRect box(pictureArea.left() + 4, pictureArea.top() + 4,
                    metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    painter.fillRect(box, kFiguresBox);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
  }
  painter.restore();
}

}  // namespace tessaly::shell
