// Starting a remote playback without a window.  A program without a window (the command-line
// client) forwards its SearchAnswered and ListEntryInactive events to a PlaybackWait and calls
// PlayEntry or SearchByTime.  The time search does what the PlayBack dialog's Search does: it
// finds the first record whose start and end texts enclose the moment, asks the DVR to search
// from there, and waits (bounded) for the DVR's answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <optional>

#include "link/connection.h"
#include "media/list_fetch.h"
#include "media/record_list.h"

namespace tessaly::media {

class PlaybackWait {
 public:
  // Forgets earlier answers; call before a request.
  void Expect();
  // The connection's events, from its reader thread; each returns at once.
  void Answered(link::SearchAnswer answer);
  void EntryInactive();
  // The DVR's answer to a time search, or nothing after `limit`.
  std::optional<link::SearchAnswer> WaitForSearch(std::chrono::milliseconds limit);
  // True when the DVR said within `limit` that the entry is inactive.
  bool WaitForInactive(std::chrono::milliseconds limit);
  // Both waits also end when `cancelled` says so (a stop request).  Set before the first wait.
  void SetCancel(CancelCheck cancelled) { cancelled_ = std::move(cancelled); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<link::SearchAnswer> answer_;
  bool inactive_ = false;
  CancelCheck cancelled_;
};

enum class SearchOutcome {
  kOk,         // the DVR found it and plays from there
  kFail,       // the DVR answered that the search failed
  kNoRecord,   // no record of the list covers the moment: nothing was sent
  kNoList,     // the record list did not arrive whole
  kEmptyList,  // the DVR has no record list on the disk: nothing was sent
  kTimedOut,   // no answer within the limit
};

struct SearchResult {
  SearchOutcome outcome = SearchOutcome::kTimedOut;
  std::uint32_t entry = 0;  // the record searched from
};

// Fetches the record list of `disk`, finds the record covering `at` and sends the time search;
// each wait is bounded by `limit`.
SearchResult SearchByTime(link::Connection& core, ListWait& lists, PlaybackWait& answers, int disk,
                          const SearchMoment& at, std::chrono::milliseconds limit);

// Plays entry `index` of `list` (as fetched) from `disk`.  False when the index is not in the
// list or the request could not be written.
bool PlayEntry(link::Connection& core, PlaybackWait& answers, ListKind kind, int disk,
               const FetchedList& list, std::uint32_t index);

}  // namespace tessaly::media
