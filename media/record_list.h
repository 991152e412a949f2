// The DVR's record and event lists as the client shows them: the 16-byte entries, the texts of
// their cells, the column widths of the list view, the disks a unit offers, and the time search
// that finds the record covering a moment.  Plain C++; the entries come from the DVR and are
// taken as they are (a field out of range is shown as stored, never trusted as an index).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::media {

inline constexpr std::size_t kListEntrySize = 16;

// A moment as the DVR stores it: two-digit year (year - 2000), month, day, hour, minute, second.
struct ListTime {
  std::uint8_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;

  friend bool operator==(const ListTime&, const ListTime&) = default;
};

struct RecordListEntry {
  ListTime start;
  ListTime end;
  std::array<std::uint8_t, 4> lba{};  // bytes 12-15, most significant first
};

struct EventListEntry {
  std::uint8_t kind = 0;     // 0 power-on, 1 motion, 2 alarm, 3 schedule, 4 network
  std::uint8_t channel = 0;  // a bit mask on 4-channel units, else the channel from 0
  ListTime time;
  std::array<std::uint8_t, 4> lba{};
};

RecordListEntry ParseRecordEntry(const std::uint8_t* bytes);
EventListEntry ParseEventEntry(const std::uint8_t* bytes);
// `count` entries from a buffer of at least count x 16 bytes.
std::vector<RecordListEntry> ParseRecordList(const std::uint8_t* bytes, std::size_t count);
std::vector<EventListEntry> ParseEventList(const std::uint8_t* bytes, std::size_t count);

// "08/03/05  10:07:09": two-digit year, month, day, two blanks, hour, minute, second.
std::string FormatListTime(const ListTime& time);
// ISO 8601 local time, "2008-03-05T10:07:09"; nothing for fields that are no moment.
std::optional<std::string> IsoListTime(const ListTime& time);
// "0x00011400".
std::string FormatLba(const std::array<std::uint8_t, 4>& lba);
// On a 4-channel unit the set bits as 1-based channels joined by commas ("1,3", "" for none);
// on other units the stored number + 1.
std::string EventChannelText(std::uint8_t channel, int channelCount);

// Event kinds have names by string id; 0 for a kind without a name.
inline constexpr int kFirstEventNameId = 329;  // "power_on" ... 333 "network"
int EventNameId(std::uint8_t kind);
// The English name, "" for a kind without one.
const char* EventNameEnglish(std::uint8_t kind);

// The texts of one row of the list view, row i showing entry i.
struct RecordRowTexts {
  std::string index, start, end, lba;
};
struct EventRowTexts {
  std::string index, start, channel, lba;
  int nameId = 0;  // the Name cell's string id, 0: empty
};
RecordRowTexts RecordRow(std::size_t index, const RecordListEntry& entry);
EventRowTexts EventRow(std::size_t index, const EventListEntry& entry, int channelCount);

// Column widths for a list view `outerWidth` pixels wide.  Records: Index, Start time, End time,
// LBA; events: Index, Start time, Name, Channel, LBA.
std::vector<int> RecordColumnWidths(int outerWidth);
std::vector<int> EventColumnWidths(int outerWidth);

// The disks a unit offers from the logon reply's disk byte, as disk numbers (0 master, 1 slave):
// 1 master, 2 slave, 3 both, anything else none.
std::vector<int> DiskChoices(int dvrDisks);

// A moment as the time search reads it, with a four-digit year.
struct SearchMoment {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// The moment in the list's own text form ("08/03/05  10:07:09"): the four-digit form with its
// first two characters dropped.
std::string SearchText(const SearchMoment& moment);
// The first record from the top whose start text <= `text` <= its end text, compared character
// by character as the list shows them.
std::optional<std::size_t> FindCoveringRecord(const std::vector<RecordListEntry>& records,
                                              const std::string& text);

}  // namespace tessaly::media
