// Counts heap allocations in a test program, per thread or on all of them: the replaced
// allocation functions of tests/support/allocation_hooks.h report here.  Allocations are
// counted on every thread while gCountAllThreads is set, and on a thread that has set
// tCountThisThread; the JPEG library's own per-picture pools are left out.  Include it in one
// source file of a test program only.
#pragma once

#include <atomic>

#include "tests/support/allocation_hooks.h"

namespace tessaly::test_alloc {

inline std::atomic<long> gAllocations{0};
inline std::atomic<bool> gCountAllThreads{false};
inline thread_local bool tCountThisThread = false;

// True when the JPEG library's code was found; call it before counting.
inline bool FindJpegLibrary() {
  return testing::FindJpegLibrary();
}

}  // namespace tessaly::test_alloc

void CountAllocation(const void* caller) {
  using namespace tessaly::test_alloc;
  if (!tCountThisThread && !gCountAllThreads.load(std::memory_order_relaxed)) return;
  if (caller != nullptr && tessaly::testing::InJpegLibrary(caller)) return;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
}
