#include "media/playback_start.h"

namespace tessaly::media {

namespace {

std::array<std::uint8_t, 4> TailOf(const FetchedList& list, std::uint32_t index) {
  const std::uint8_t* entry = list.bytes.data() + std::size_t{index} * link::kListEntryBytes;
  return {entry[12], entry[13], entry[14], entry[15]};
}

link::PlaybackSelection SelectionOf(ListKind kind, int disk, const FetchedList& list,
                                    std::uint32_t index) {
  link::PlaybackSelection selection;
  selection.listKind = kind;
  selection.hddIndex = static_cast<std::uint8_t>(disk == 1 ? 1 : 0);
  selection.entryIndex = index;
  selection.entryTail = TailOf(list, index);
  return selection;
}

}  // namespace

void PlaybackWait::Expect() {
  std::lock_guard lock(mutex_);
  answer_.reset();
  inactive_ = false;
}

void PlaybackWait::Answered(link::SearchAnswer answer) {
  {
    std::lock_guard lock(mutex_);
    answer_ = answer;
  }
  changed_.notify_all();
}

void PlaybackWait::EntryInactive() {
  {
    std::lock_guard lock(mutex_);
    inactive_ = true;
  }
  changed_.notify_all();
}

std::optional<link::SearchAnswer> PlaybackWait::WaitForSearch(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  WaitUnlessCancelled(changed_, lock, limit, cancelled_, [this] { return answer_.has_value(); });
  return answer_;
}

bool PlaybackWait::WaitForInactive(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return WaitUnlessCancelled(changed_, lock, limit, cancelled_, [this] { return inactive_; });
}

SearchResult SearchByTime(link::Connection& core, ListWait& lists, PlaybackWait& answers, int disk,
                          const SearchMoment& at, std::chrono::milliseconds limit) {
  SearchResult result;
  const FetchedList list = FetchList(core, lists, ListKind::kRecord, disk, limit);
  if (list.result != ListWait::Result::kWhole) {
    result.outcome = list.result == ListWait::Result::kEmpty ? SearchOutcome::kEmptyList
                                                             : SearchOutcome::kNoList;
    return result;
  }
  const std::optional<std::size_t> found =
      FindCoveringRecord(ParseRecordList(list.bytes.data(), list.Entries()), SearchText(at));
  if (!found) {
    result.outcome = SearchOutcome::kNoRecord;
    return result;
  }
  result.entry = static_cast<std::uint32_t>(*found);
  link::PlaybackSelection selection = SelectionOf(ListKind::kRecord, disk, list, result.entry);
  selection.year = at.year;
  selection.month = at.month;
  selection.day = at.day;
  selection.hour = at.hour;
  selection.minute = at.minute;
  answers.Expect();
  core.SetPlaybackSelection(selection);
  if (core.SendCommand(link::kind::kControl, link::group::kTimeSearch, link::code::kSearchStart, 0,
                       0) <= 0) {
    return result;
  }
  const std::optional<link::SearchAnswer> answer = answers.WaitForSearch(limit);
  if (answer) {
    result.outcome = *answer == link::SearchAnswer::kOk ? SearchOutcome::kOk : SearchOutcome::kFail;
  }
  return result;
}

bool PlayEntry(link::Connection& core, PlaybackWait& answers, ListKind kind, int disk,
               const FetchedList& list, std::uint32_t index) {
  if (index >= list.Entries()) return false;
  answers.Expect();
  core.SetPlaybackSelection(SelectionOf(kind, disk, list, index));
  return core.SendCommand(link::kind::kControl, link::group::kListPlayback, link::code::kPlayEntry,
                          0, 0) > 0;
}

}  // namespace tessaly::media
