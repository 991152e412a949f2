#include "media/day_timeline.h"

#include <algorithm>

namespace tessaly::media {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool LeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

const std::int64_t kEpoch2000 = DaysFromCivil(2000, 1, 1);

std::optional<std::int64_t> DayStart(const CalendarDay& day) {
  if (day.month < 1 || day.month > 12 || day.day < 1 ||
      day.day > DaysInMonth(day.year, day.month)) {
    return std::nullopt;
  }
  return (DaysFromCivil(day.year, static_cast<unsigned>(day.month),
                        static_cast<unsigned>(day.day)) -
          kEpoch2000) *
         kSecondsPerDay;
}

}  // namespace

std::optional<std::int64_t> ListSeconds(const ListTime& t) {
  const auto start = DayStart({2000 + t.year, t.month, t.day});
  if (!start || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return *start + t.hour * 3600 + t.minute * 60 + t.second;
}

std::vector<DaySpan> DaySpans(const std::vector<RecordListEntry>& records, const CalendarDay& day) {
  std::vector<DaySpan> spans;
  const auto midnight = DayStart(day);
  if (!midnight) return spans;
  const std::int64_t dayEnd = *midnight + kSecondsPerDay;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto from = ListSeconds(records[i].start);
    auto to = ListSeconds(records[i].end);
    if (!from || !to) continue;
    to = std::max(*to, *from);
    if (*to < *midnight || *from >= dayEnd) continue;
    spans.push_back({i, static_cast<int>(std::max(*from, *midnight) - *midnight),
                     static_cast<int>(std::min(*to, dayEnd) - *midnight)});
  }
  return spans;
}

std::vector<DayMark> DayMarks(const std::vector<EventListEntry>& events, const CalendarDay& day) {
  std::vector<DayMark> marks;
  const auto midnight = DayStart(day);
  if (!midnight) return marks;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto at = ListSeconds(events[i].time);
    if (!at || *at < *midnight || *at >= *midnight + kSecondsPerDay) continue;
    marks.push_back({i, static_cast<int>(*at - *midnight), events[i].kind});
  }
  return marks;
}

SearchMoment MomentOf(const CalendarDay& day, int secondOfDay) {
  const int s = std::clamp(secondOfDay, 0, kSecondsPerDay - 1);
  return {day.year, day.month, day.day, s / 3600, s / 60 % 60, s % 60};
}

}  // namespace tessaly::media
