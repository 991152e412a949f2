#include "media/list_fetch.h"

#include <algorithm>

namespace tessaly::media {

namespace {

constexpr std::uint32_t kPageEntries = link::kListChunkBytes / link::kListEntryBytes;

}  // namespace

void ListWait::Expect(ListKind kind) {
  std::lock_guard lock(mutex_);
  kind_ = kind;
  whole_ = false;
  empty_ = false;
  count_ = 0;
  pages_ = 0;
}

void ListWait::Arrived(const ListArrival& arrival) {
  {
    std::lock_guard lock(mutex_);
    if (arrival.kind != kind_) return;
    count_ = std::min<std::uint32_t>(arrival.count, link::kMaxListEntries);
    if (arrival.count == 0) {
      empty_ = true;
    } else if (arrival.chunk) {
      ++pages_;
    } else {
      whole_ = true;
    }
  }
  changed_.notify_all();
}

bool ListWait::WholeLocked() const {
  if (empty_ || whole_) return true;
  return pages_ > 0 && pages_ * kPageEntries >= count_;
}

ListWait::Result ListWait::Wait(std::chrono::milliseconds limit, std::uint32_t* count) {
  std::unique_lock lock(mutex_);
  const bool done =
      WaitUnlessCancelled(changed_, lock, limit, cancelled_, [this] { return WholeLocked(); });
  if (count != nullptr) *count = count_;
  if (!done) return Result::kTimedOut;
  return empty_ ? Result::kEmpty : Result::kWhole;
}

FetchedList FetchList(link::Connection& core, ListWait& wait, ListKind kind, int disk,
                      std::chrono::milliseconds limit) {
  wait.Expect(kind);
  FetchedList fetched;
  const std::uint32_t group =
      kind == ListKind::kRecord ? link::group::kRecordList : link::group::kEventList;
  if (core.SendCommand(link::kind::kControl, group, link::code::kListRequest,
                       static_cast<std::uint32_t>(disk == 1 ? 1 : 0), 0) <= 0) {
    return fetched;
  }
  std::uint32_t count = 0;
  fetched.result = wait.Wait(limit, &count);
  if (count == 0) return fetched;
  fetched.bytes.resize(std::size_t{count} * link::kListEntryBytes);
  const std::size_t copied =
      core.Values().CopyList(kind, fetched.bytes.data(), fetched.bytes.size());
  fetched.bytes.resize(copied - copied % link::kListEntryBytes);
  return fetched;
}

}  // namespace tessaly::media
