// Fetching one of a DVR's lists without a window: the request, then a bounded wait for the
// connection's list-arrived events until the list is whole.  A program without a window (the
// command-line client) forwards its ListArrived events to a ListWait and calls FetchList.
//
// A list is whole when its count reply said it is empty, when its entries came with the count,
// or, on a unit that sends pages of 50 entries, when a page has come for every 50 announced.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "link/connection.h"
#include "media/cancellable_wait.h"

namespace tessaly::media {

using link::ListArrival;
using link::ListKind;

class ListWait {
 public:
  enum class Result { kWhole, kEmpty, kTimedOut };

  // Forgets what arrived before: the next list of `kind` is awaited.  Call before the request.
  void Expect(ListKind kind);
  // The connection's event, from its reader thread; returns at once.
  void Arrived(const ListArrival& arrival);
  // Waits until the awaited list is whole or `limit` has passed (or `cancelled` says so: a
  // stop request).  `count` is the number of entries announced (at most 2000).
  Result Wait(std::chrono::milliseconds limit, std::uint32_t* count = nullptr);
  // Set before the first wait.
  void SetCancel(CancelCheck cancelled) { cancelled_ = std::move(cancelled); }

 private:
  bool WholeLocked() const;

  std::mutex mutex_;
  std::condition_variable changed_;
  ListKind kind_ = ListKind::kRecord;
  bool whole_ = false;
  bool empty_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t pages_ = 0;
  CancelCheck cancelled_;
};

struct FetchedList {
  ListWait::Result result = ListWait::Result::kTimedOut;
  // The entries as received, 16 bytes each (whole entries only).
  std::vector<std::uint8_t> bytes;
  std::size_t Entries() const { return bytes.size() / link::kListEntryBytes; }
};

// Asks the DVR of a logged-on `core` for `kind` of `disk` (0 master, 1 slave) and waits at most
// `limit` for it.  A list that is not whole by then comes back with what had arrived.
FetchedList FetchList(link::Connection& core, ListWait& wait, ListKind kind, int disk,
                      std::chrono::milliseconds limit);

}  // namespace tessaly::media
