#include "media/record_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly::media {
namespace {

using Bytes = std::array<std::uint8_t, kListEntrySize>;

Bytes RecordBytes(ListTime start, ListTime end, std::array<std::uint8_t, 4> lba) {
  return {start.year, start.month, start.day, start.hour, start.minute, start.second,
          end.year,   end.month,   end.day,   end.hour,   end.minute,   end.second,
          lba[0],     lba[1],      lba[2],    lba[3]};
}

RecordListEntry Record(ListTime start, ListTime end) {
  return ParseRecordEntry(RecordBytes(start, end, {}).data());
}

TEST(RecordListTest, CellTextsKeepTheStoredFieldsWithTwoBlanksAndLowerCaseHex) {
  struct Case {
    ListTime time;
    const char* text;
  };
  const std::vector<Case> times = {
      {{8, 3, 5, 10, 7, 9}, "08/03/05  10:07:09"},
      {{8, 5, 27, 9, 5, 0}, "08/05/27  09:05:00"},
      {{0, 0, 0, 0, 0, 0}, "00/00/00  00:00:00"},
      // Out-of-range bytes from a DVR are shown as they are, never a crash.
      {{255, 255, 255, 255, 255, 255}, "255/255/255  255:255:255"},
  };
  for (const Case& c : times) EXPECT_EQ(FormatListTime(c.time), c.text);

  EXPECT_EQ(IsoListTime({8, 3, 5, 10, 7, 9}), "2008-03-05T10:07:09");
  EXPECT_EQ(IsoListTime({8, 2, 30, 10, 7, 9}), std::nullopt);
  EXPECT_EQ(IsoListTime({255, 255, 255, 255, 255, 255}), std::nullopt);

  EXPECT_EQ(FormatLba({0x00, 0x01, 0x14, 0x00}), "0x00011400");
  EXPECT_EQ(FormatLba({0xAB, 0xCD, 0xEF, 0x01}), "0xabcdef01");
}

TEST(RecordListTest, RecordRowsReadTheirFieldsFromTheEntryBytes) {
  const Bytes bytes = RecordBytes({8, 5, 27, 9, 5, 0}, {8, 5, 27, 10, 0, 59}, {0, 1, 0x14, 0});
  const RecordRowTexts row = RecordRow(7, ParseRecordEntry(bytes.data()));
  EXPECT_EQ(row.index, "7");
  EXPECT_EQ(row.start, "08/05/27  09:05:00");
  EXPECT_EQ(row.end, "08/05/27  10:00:59");
  EXPECT_EQ(row.lba, "0x00011400");
}

TEST(RecordListTest, EventRowsTakeTheirTimeFromByteSixAndNameTheKnownKinds) {
  const Bytes bytes = {1, 0x05, 9, 9, 9, 9, 8, 3, 5, 10, 7, 9, 0, 1, 0x14, 0};
  const EventListEntry entry = ParseEventEntry(bytes.data());
  const EventRowTexts four = EventRow(0, entry, 4);
  EXPECT_EQ(four.start, "08/03/05  10:07:09");
  EXPECT_EQ(four.channel, "1,3");
  EXPECT_EQ(four.nameId, 330);
  EXPECT_EQ(four.lba, "0x00011400");
  // On other units the channel byte is a number from 0.
  EXPECT_EQ(EventRow(0, entry, 16).channel, "6");

  const std::vector<std::pair<std::uint8_t, const char*>> kinds = {
      {0, "power_on"}, {1, "motion"}, {2, "alarm"}, {3, "schedule"},
      {4, "network"},  {5, ""},       {255, ""}};
  for (const auto& [kind, name] : kinds) {
    EXPECT_STREQ(EventNameEnglish(kind), name) << int{kind};
    EXPECT_EQ(EventNameId(kind), *name == '\0' ? 0 : 329 + kind) << int{kind};
  }
}

TEST(RecordListTest, FourChannelMasksListTheSetChannels) {
  const std::vector<std::pair<std::uint8_t, const char*>> cases = {
      {0x05, "1,3"},
      {0x00, ""},
      {0x01, "1"},
      {0x08, "4"},
      {0x0F, "1,2,3,4"},
      // Bits above the four channels name no channel.
      {0xF0, ""},
      {0xF2, "2"}};
  for (const auto& [mask, text] : cases) EXPECT_EQ(EventChannelText(mask, 4), text) << int{mask};
  EXPECT_EQ(EventChannelText(0, 16), "1");
  EXPECT_EQ(EventChannelText(255, 9), "256");
}

TEST(RecordListTest, AFullListParsesEveryEntryInOrder) {
  std::vector<std::uint8_t> buffer(2000 * kListEntrySize);
  for (std::size_t i = 0; i < 2000; ++i) {
    buffer[i * kListEntrySize + 14] = static_cast<std::uint8_t>(i >> 8);
    buffer[i * kListEntrySize + 15] = static_cast<std::uint8_t>(i);
  }
  const auto records = ParseRecordList(buffer.data(), 2000);
  ASSERT_EQ(records.size(), 2000u);
  EXPECT_EQ(RecordRow(0, records.front()).index, "0");
  EXPECT_EQ(RecordRow(1999, records.back()).index, "1999");
  EXPECT_EQ(RecordRow(1999, records.back()).lba, "0x000007cf");
  EXPECT_TRUE(ParseEventList(buffer.data(), 0).empty());
}

TEST(RecordListTest, ColumnWidthsDivideTheViewInSixths) {
  EXPECT_EQ(RecordColumnWidths(620), (std::vector<int>{100, 200, 200, 100}));
  EXPECT_EQ(EventColumnWidths(620), (std::vector<int>{100, 200, 100, 100, 100}));
  // Integer division, each column on its own.
  EXPECT_EQ(RecordColumnWidths(625), (std::vector<int>{100, 201, 201, 100}));
}

TEST(RecordListTest, DisksFollowTheLogonDiskByte) {
  EXPECT_EQ(DiskChoices(1), (std::vector<int>{0}));
  EXPECT_EQ(DiskChoices(2), (std::vector<int>{1}));
  EXPECT_EQ(DiskChoices(3), (std::vector<int>{0, 1}));
  EXPECT_TRUE(DiskChoices(0).empty());
  EXPECT_TRUE(DiskChoices(-1).empty());
  EXPECT_TRUE(DiskChoices(7).empty());
}

TEST(RecordListTest, SearchTextDropsTheCentury) {
  EXPECT_EQ(SearchText({2008, 3, 5, 10, 7, 9}), "08/03/05  10:07:09");
  EXPECT_EQ(SearchText({2000, 1, 1, 0, 0, 0}), "00/01/01  00:00:00");
  EXPECT_EQ(SearchText({2099, 12, 31, 23, 59, 59}), "99/12/31  23:59:59");
}

TEST(RecordListTest, TheFirstRecordFromTheTopCoveringTheMomentIsFound) {
  const std::vector<RecordListEntry> records = {
      Record({8, 3, 5, 8, 0, 0}, {8, 3, 5, 9, 0, 0}),
      Record({8, 3, 5, 10, 0, 0}, {8, 3, 5, 12, 0, 0}),
      // Overlaps the one above it.
      Record({8, 3, 5, 11, 0, 0}, {8, 3, 5, 13, 0, 0}),
  };
  struct Case {
    SearchMoment at;
    std::optional<std::size_t> found;
  };
  const std::vector<Case> cases = {
      {{2008, 3, 5, 8, 0, 0}, 0},             // equal to a start
      {{2008, 3, 5, 9, 0, 0}, 0},             // equal to an end
      {{2008, 3, 5, 9, 0, 1}, std::nullopt},  // in a gap
      {{2008, 3, 5, 11, 30, 0}, 1},           // overlapping records: the first row wins
      {{2008, 3, 5, 12, 30, 0}, 2},
      {{2008, 3, 5, 13, 0, 0}, 2},
      {{2008, 3, 5, 13, 0, 1}, std::nullopt},
      {{2008, 3, 4, 10, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindCoveringRecord(records, SearchText(c.at)), c.found) << SearchText(c.at);
  }
  EXPECT_EQ(FindCoveringRecord({}, SearchText({2008, 3, 5, 8, 0, 0})), std::nullopt);
}

}  // namespace
}  // namespace tessaly::media
