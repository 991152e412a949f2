#include "media/record_list.h"

#include <cstdio>

#include "media/day_timeline.h"

namespace tessaly::media {

namespace {

ListTime TimeAt(const std::uint8_t* b) {
  return ListTime{b[0], b[1], b[2], b[3], b[4], b[5]};
}

std::array<std::uint8_t, 4> LbaAt(const std::uint8_t* b) {
  return {b[0], b[1], b[2], b[3]};
}

constexpr std::array<const char*, 5> kEventNames = {"power_on", "motion", "alarm", "schedule",
                                                    "network"};

}  // namespace

RecordListEntry ParseRecordEntry(const std::uint8_t* bytes) {
  RecordListEntry e;
  e.start = TimeAt(bytes);
  e.end = TimeAt(bytes + 6);
  e.lba = LbaAt(bytes + 12);
  return e;
}

EventListEntry ParseEventEntry(const std::uint8_t* bytes) {
  EventListEntry e;
  e.kind = bytes[0];
  e.channel = bytes[1];
  e.time = TimeAt(bytes + 6);
  e.lba = LbaAt(bytes + 12);
  return e;
}

namespace {

template <typename Entry>
std::vector<Entry> ParseEntries(const std::uint8_t* bytes, std::size_t count,
                                Entry (*parse)(const std::uint8_t*)) {
  std::vector<Entry> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(parse(bytes + i * kListEntrySize));
  return out;
}

}  // namespace

std::vector<RecordListEntry> ParseRecordList(const std::uint8_t* bytes, std::size_t count) {
  return ParseEntries(bytes, count, &ParseRecordEntry);
}

std::vector<EventListEntry> ParseEventList(const std::uint8_t* bytes, std::size_t count) {
  return ParseEntries(bytes, count, &ParseEventEntry);
}

std::string FormatListTime(const ListTime& t) {
  // Every field is one byte: at most three digits each, so the text always fits.
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d  %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::optional<std::string> IsoListTime(const ListTime& t) {
  if (!ListSeconds(t)) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", 2000 + t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

std::string FormatLba(const std::array<std::uint8_t, 4>& lba) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x", lba[0], lba[1], lba[2], lba[3]);
  return text;
}

std::string EventChannelText(std::uint8_t channel, int channelCount) {
  if (channelCount != 4) return std::to_string(static_cast<int>(channel) + 1);
  std::string text;
  for (int bit = 0; bit < 4; ++bit) {
    if ((channel & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(bit + 1);
  }
  return text;
}

int EventNameId(std::uint8_t kind) {
  return kind < kEventNames.size() ? kFirstEventNameId + kind : 0;
}

const char* EventNameEnglish(std::uint8_t kind) {
  return kind < kEventNames.size() ? kEventNames[kind] : "";
}

RecordRowTexts RecordRow(std::size_t index, const RecordListEntry& entry) {
  return {std::to_string(index), FormatListTime(entry.start), FormatListTime(entry.end),
          FormatLba(entry.lba)};
}

EventRowTexts EventRow(std::size_t index, const EventListEntry& entry, int channelCount) {
  EventRowTexts row;
  row.index = std::to_string(index);
  row.start = FormatListTime(entry.time);
  row.channel = EventChannelText(entry.channel, channelCount);
  row.lba = FormatLba(entry.lba);
  row.nameId = EventNameId(entry.kind);
  return row;
}

std::vector<int> RecordColumnWidths(int w) {
  const int narrow = (w - 20) / 6;
  const int wide = (2 * w - 40) / 6;
  return {narrow, wide, wide, narrow};
}

std::vector<int> EventColumnWidths(int w) {
  const int narrow = (w - 20) / 6;
  const int wide = (2 * w - 40) / 6;
  return {narrow, wide, narrow, narrow, narrow};
}

std::vector<int> DiskChoices(int dvrDisks) {
  switch (dvrDisks) {
    case 1:
      return {0};
    case 2:
      return {1};
    case 3:
      return {0, 1};
    default:
      return {};
  }
}

std::string SearchText(const SearchMoment& m) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d  %02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                m.minute, m.second);
  const std::string full = text;
  return full.size() > 2 ? full.substr(2) : std::string();
}

std::optional<std::size_t> FindCoveringRecord(const std::vector<RecordListEntry>& records,
                                              const std::string& text) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (FormatListTime(records[i].start) <= text && FormatListTime(records[i].end) >= text) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace tessaly::media
