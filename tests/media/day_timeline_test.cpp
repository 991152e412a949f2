#include "media/day_timeline.h"

#include <gtest/gtest.h>

namespace tessaly::media {
namespace {

RecordListEntry Record(ListTime start, ListTime end) {
  RecordListEntry e;
  e.start = start;
  e.end = end;
  return e;
}

EventListEntry Event(ListTime time, std::uint8_t kind) {
  EventListEntry e;
  e.time = time;
  e.kind = kind;
  return e;
}

TEST(DayTimelineTest, MomentsCountFromTheStartOf2000AndBadFieldsAreNoMoment) {
  EXPECT_EQ(ListSeconds({0, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(ListSeconds({0, 1, 2, 0, 0, 1}), kSecondsPerDay + 1);
  // 2000 and 2008 are leap years: 29 February exists, and 1 March follows it.
  EXPECT_EQ(*ListSeconds({8, 3, 1, 0, 0, 0}) - *ListSeconds({8, 2, 29, 0, 0, 0}), kSecondsPerDay);
  for (const ListTime bad :
       {ListTime{8, 0, 1, 0, 0, 0}, ListTime{8, 13, 1, 0, 0, 0}, ListTime{9, 2, 29, 0, 0, 0},
        ListTime{8, 4, 31, 0, 0, 0}, ListTime{8, 1, 0, 0, 0, 0}, ListTime{8, 1, 1, 24, 0, 0},
        ListTime{8, 1, 1, 0, 60, 0}, ListTime{8, 1, 1, 0, 0, 60}}) {
    EXPECT_EQ(ListSeconds(bad), std::nullopt);
  }
}

TEST(DayTimelineTest, RecordingsAreCutToTheDay) {
  const std::vector<RecordListEntry> records = {
      Record({8, 3, 4, 23, 0, 0}, {8, 3, 5, 1, 0, 0}),    // runs into the day
      Record({8, 3, 5, 10, 7, 9}, {8, 3, 5, 11, 0, 0}),   // inside it
      Record({8, 3, 5, 23, 30, 0}, {8, 3, 6, 2, 0, 0}),   // runs out of it
      Record({8, 3, 6, 0, 0, 0}, {8, 3, 6, 1, 0, 0}),     // the next day
      Record({8, 13, 5, 10, 0, 0}, {8, 3, 5, 11, 0, 0}),  // a start that is no moment
      Record({8, 3, 5, 12, 0, 0}, {8, 3, 5, 11, 0, 0}),   // an end before its start
  };
  const std::vector<DaySpan> spans = DaySpans(records, {2008, 3, 5});
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ((std::vector<int>{int(spans[0].entry), spans[0].from, spans[0].to}),
            (std::vector<int>{0, 0, 3600}));
  EXPECT_EQ((std::vector<int>{int(spans[1].entry), spans[1].from, spans[1].to}),
            (std::vector<int>{1, 36429, 39600}));
  EXPECT_EQ((std::vector<int>{int(spans[2].entry), spans[2].from, spans[2].to}),
            (std::vector<int>{2, 84600, kSecondsPerDay}));
  EXPECT_EQ((std::vector<int>{int(spans[3].entry), spans[3].from, spans[3].to}),
            (std::vector<int>{5, 43200, 43200}));
  EXPECT_TRUE(DaySpans(records, {2008, 2, 30}).empty());
}

TEST(DayTimelineTest, EventsOfTheDayAreMarked) {
  const std::vector<EventListEntry> events = {
      Event({8, 3, 5, 0, 0, 0}, 1), Event({8, 3, 5, 23, 59, 59}, 2), Event({8, 3, 6, 0, 0, 0}, 3),
      Event({8, 3, 5, 25, 0, 0}, 4)};
  const std::vector<DayMark> marks = DayMarks(events, {2008, 3, 5});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].at, 0);
  EXPECT_EQ(marks[0].kind, 1);
  EXPECT_EQ(marks[1].entry, 1u);
  EXPECT_EQ(marks[1].at, kSecondsPerDay - 1);
}

TEST(DayTimelineTest, AMomentOfTheDayIsWhatTheSearchFinds) {
  const SearchMoment m = MomentOf({2008, 3, 5}, 36429);
  EXPECT_EQ(SearchText(m), "08/03/05  10:07:09");
  EXPECT_EQ(SearchText(MomentOf({2008, 3, 5}, kSecondsPerDay)), "08/03/05  23:59:59");
  EXPECT_EQ(SearchText(MomentOf({2008, 3, 5}, -5)), "08/03/05  00:00:00");
}

}  // namespace
}  // namespace tessaly::media
