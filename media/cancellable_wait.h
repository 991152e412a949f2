// A condition-variable wait that also ends when the program is asked to stop (a signal handler's
// flag, which cannot notify a condition variable itself): the wait looks at `cancelled` every
// kCancelSlice.  Without `cancelled` it is a plain bounded wait.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tessaly::media {

using CancelCheck = std::function<bool()>;

inline constexpr std::chrono::milliseconds kCancelSlice{100};

// True when `ready` holds before `limit` passed and before `cancelled` said so.
template <class Ready>
bool WaitUnlessCancelled(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds limit, const CancelCheck& cancelled,
                         Ready ready) {
  if (!cancelled) return changed.wait_for(lock, limit, ready);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (cancelled()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto slice =
        std::min<std::chrono::steady_clock::duration>(deadline - now, kCancelSlice);
    changed.wait_for(lock, slice, ready);
  }
  return true;
}

}  // namespace tessaly::media
