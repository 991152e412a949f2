#include "shell/day_timeline_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tessaly::shell {

namespace {

constexpr int kLabelHeight = 14;
constexpr int kMargin = 6;
const QColor kRecordingColour(58, 124, 196);
const QColor kEventColour(232, 140, 32);

media::CalendarDay CalendarOf(const QDate& d) {
  return {d.year(), d.month(), d.day()};
}

}  // namespace

DayTimelineView::DayTimelineView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dayTimeline"));
  setMinimumHeight(46);
  setCursor(Qt::PointingHandCursor);
}

void DayTimelineView::SetRecords(std::vector<media::RecordListEntry> records) {
  records_ = std::move(records);
  Rebuild();
}

void DayTimelineView::SetEvents(std::vector<media::EventListEntry> events) {
  events_ = std::move(events);
  Rebuild();
}

void DayTimelineView::SetDay(const QDate& day) {
  day_ = day;
  Rebuild();
}

void DayTimelineView::Clear() {
  records_.clear();
  events_.clear();
  Rebuild();
}

void DayTimelineView::Rebuild() {
  spans_.clear();
  marks_.clear();
  if (day_.isValid()) {
    spans_ = media::DaySpans(records_, CalendarOf(day_));
    marks_ = media::DayMarks(events_, CalendarOf(day_));
  }
  update();
}

QDate DayTimelineView::LatestRecordedDay() const {
  QDate latest;
  for (const media::RecordListEntry& r : records_) {
    if (!media::ListSeconds(r.start)) continue;
    const QDate d(2000 + r.start.year, r.start.month, r.start.day);
    if (!latest.isValid() || d > latest) latest = d;
  }
  return latest;
}

QRect DayTimelineView::Strip() const {
  return QRect(kMargin, kLabelHeight, std::max(1, width() - 2 * kMargin),
               std::max(1, height() - kLabelHeight - 2));
}

int DayTimelineView::SecondAt(int x) const {
  const QRect strip = Strip();
  const double share = static_cast<double>(x - strip.left()) / strip.width();
  return std::clamp(static_cast<int>(share * media::kSecondsPerDay), 0, media::kSecondsPerDay - 1);
}

int DayTimelineView::XOf(int secondOfDay) const {
  const QRect strip = Strip();
  return strip.left() +
         static_cast<int>(static_cast<double>(secondOfDay) * strip.width() / media::kSecondsPerDay);
}

void DayTimelineView::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const QRect strip = Strip();
  p.fillRect(strip, palette().base());
  // Hours: a line each, a label every third.
  p.setPen(palette().color(QPalette::Mid));
  for (int hour = 0; hour <= 24; ++hour) {
    const int x = XOf(hour * 3600);
    p.drawLine(x, strip.top(), x, hour % 3 == 0 ? strip.bottom() : strip.top() + 4);
    if (hour % 3 == 0 && hour < 24) {
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(QRect(std::clamp(x - 20, 0, std::max(0, width() - 40)), 0, 40, kLabelHeight),
                 Qt::AlignCenter, QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
      p.setPen(palette().color(QPalette::Mid));
    }
  }
  const int barTop = strip.top() + 6;
  const int barHeight = std::max(4, strip.height() - 12);
  for (const media::DaySpan& s : spans_) {
    const int left = XOf(s.from);
    // Recordings that follow each other keep a hair of space between them.
    const int w = XOf(s.to) - left;
    p.fillRect(QRect(left, barTop, w > 3 ? w - 1 : std::max(w, 2), barHeight), kRecordingColour);
  }
  p.setPen(QPen(kEventColour, 2));
  for (const media::DayMark& m : marks_) {
    const int x = XOf(m.at);
    p.drawLine(x, strip.top() + 1, x, strip.bottom() - 1);
  }
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(strip.adjusted(0, 0, -1, -1));
}

void DayTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !day_.isValid()) {
    QWidget::mousePressEvent(event);
    return;
  }
  emit MomentPicked(SecondAt(event->position().toPoint().x()));
}

}  // namespace tessaly::shell
