// The list and search waits end on a stop request (the command-line client's SIGINT), not only
// at their limits; what arrived before the request is still taken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/list_fetch.h"
#include "media/playback_start.h"

namespace tessaly::media {
namespace {

// Long enough that a wait which ignored the request would outlast the test's time-out.
constexpr std::chrono::hours kLongLimit{1};

TEST(StopRequestWait, ARequestEndsEveryWaitBeforeItsLimit) {
  std::atomic<bool> stop{false};
  ListWait lists;
  lists.SetCancel([&] { return stop.load(); });
  PlaybackWait answers;
  answers.SetCancel([&] { return stop.load(); });
  lists.Expect(ListKind::kRecord);
  answers.Expect();

  // Asked from another thread while the wait runs, as the signal handler's flag is.
  std::thread requester([&] { stop.store(true); });
  EXPECT_EQ(lists.Wait(kLongLimit), ListWait::Result::kTimedOut);
  requester.join();
  EXPECT_FALSE(answers.WaitForSearch(kLongLimit).has_value());
  EXPECT_FALSE(answers.WaitForInactive(kLongLimit));
}

TEST(StopRequestWait, WhatArrivedBeforeTheRequestIsTaken) {
  ListWait lists;
  lists.SetCancel([] { return true; });
  lists.Expect(ListKind::kEvent);
  ListArrival empty;
  empty.kind = ListKind::kEvent;
  empty.count = 0;
  lists.Arrived(empty);
  EXPECT_EQ(lists.Wait(kLongLimit), ListWait::Result::kEmpty);

  PlaybackWait answers;
  answers.SetCancel([] { return true; });
  answers.Expect();
  answers.Answered(link::SearchAnswer::kOk);
  EXPECT_EQ(answers.WaitForSearch(kLongLimit), link::SearchAnswer::kOk);
}

}  // namespace
}  // namespace tessaly::media
