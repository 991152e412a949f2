// One day of a DVR disk at a glance: the record list's recordings as spans and the event list's
// events as marks, in seconds from that day's midnight, and the recording that covers a moment
// of it.  Plain C++.  Entries whose date or time cannot be a real moment are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/record_list.h"

namespace tessaly::media {

inline constexpr int kSecondsPerDay = 24 * 60 * 60;

struct CalendarDay {
  int year = 2000;  // four digits
  int month = 1;
  int day = 1;
};

// Seconds since 2000-01-01 00:00:00 of a stored moment; nothing when a field is out of range.
std::optional<std::int64_t> ListSeconds(const ListTime& time);

struct DaySpan {
  std::size_t entry = 0;  // index in the record list
  int from = 0;           // seconds of the day, 0 .. kSecondsPerDay
  int to = 0;             // from <= to; a recording that runs past midnight ends at the day's end
};
struct DayMark {
  std::size_t entry = 0;  // index in the event list
  int at = 0;
  std::uint8_t kind = 0;
};

// The parts of the recordings that fall on `day`, in list order.  A recording whose end lies
// before its start is taken as one moment.
std::vector<DaySpan> DaySpans(const std::vector<RecordListEntry>& records, const CalendarDay& day);
std::vector<DayMark> DayMarks(const std::vector<EventListEntry>& events, const CalendarDay& day);

// The moment `secondOfDay` of `day` as the time search reads it.
SearchMoment MomentOf(const CalendarDay& day, int secondOfDay);

}  // namespace tessaly::media
