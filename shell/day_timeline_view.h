// A strip of 24 hours for one day of a DVR disk: the recordings of the record list as bars, the
// events of the event list as ticks, the hours along the top.  A click picks that moment of the
// day.  GUI thread only.
#pragma once

#include <QDate>
#include <QWidget>
#include <vector>

#include "media/day_timeline.h"

namespace tessaly::shell {

class DayTimelineView final : public QWidget {
  Q_OBJECT

 public:
  explicit DayTimelineView(QWidget* parent = nullptr);

  void SetRecords(std::vector<media::RecordListEntry> records);
  void SetEvents(std::vector<media::EventListEntry> events);
  void SetDay(const QDate& day);
  void Clear();
  QDate Day() const { return day_; }
  const std::vector<media::DaySpan>& Spans() const { return spans_; }
  const std::vector<media::DayMark>& Marks() const { return marks_; }

  // Between a second of the day and a position on the strip.
  int SecondAt(int x) const;
  int XOf(int secondOfDay) const;
  // The newest day with a recording, if any.
  QDate LatestRecordedDay() const;

  QSize sizeHint() const override { return {600, 46}; }
  QSize minimumSizeHint() const override { return {240, 46}; }

 signals:
  void MomentPicked(int secondOfDay);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRect Strip() const;
  void Rebuild();

  QDate day_;
  std::vector<media::RecordListEntry> records_;
  std::vector<media::EventListEntry> events_;
  std::vector<media::DaySpan> spans_;
  std::vector<media::DayMark> marks_;
};

}  // namespace tessaly::shell
