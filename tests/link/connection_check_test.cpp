// The connection check against loopback listeners: no probe while video flows, two probes that
// leave nothing open, an unreachable DVR, the connect limit and cancelling.
#include "link/connection_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/support/loopback_listener.h"

namespace tessaly::link {
namespace {

using namespace std::chrono_literals;

using test_support::LoopbackListener;

// Reads from an accepted connection until the client's close shows (0) or the wait ends.
bool PeerClosed(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 5000) != 1) return false;
  char c = 0;
  return ::recv(fd, &c, 1, 0) == 0;
}

struct Check {
  bool seen = false;
  int clears = 0;
  ConnectionCheck check{[this] { return seen; },
                        [this] {
                          seen = false;
                          ++clears;
                        }};
  std::promise<bool> result;

  ConnectionCheck::TickResult Tick() {
    return check.OnTick("127.0.0.1", [this](bool reachable) { result.set_value(reachable); });
  }
  // The probe's answer; fails the test rather than hang when none comes.
  bool Answer() {
    auto future = result.get_future();
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }
};

TEST(ConnectionCheckTest, VideoInThePeriodClearsTheFlagAndProbesNothing) {
  LoopbackListener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  c.seen = true;
  EXPECT_EQ(c.Tick(), ConnectionCheck::TickResult::kVideoFlowing);
  EXPECT_FALSE(c.seen);
  EXPECT_FALSE(c.check.Probing());
  EXPECT_FALSE(dvr.Accept(0));
}

TEST(ConnectionCheckTest, AReachableDvrIsProbedTwiceAndEachProbeIsClosed) {
  LoopbackListener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  ASSERT_EQ(c.Tick(), ConnectionCheck::TickResult::kProbing);
  EXPECT_TRUE(c.Answer());
  EXPECT_EQ(c.clears, 1);
  c.check.Cancel();  // joins the probe thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    const link::UniqueFd fd = dvr.Accept(0);
    ASSERT_TRUE(fd) << "attempt " << attempt;
    EXPECT_TRUE(PeerClosed(fd.Get()));
  }
  EXPECT_FALSE(dvr.Accept(0));
}

TEST(ConnectionCheckTest, ARefusedConnectReportsUnreachable) {
  Check c;
  c.check.SetProbePort(test_support::RefusingLoopbackPort());
  ASSERT_EQ(c.Tick(), ConnectionCheck::TickResult::kProbing);
  EXPECT_FALSE(c.Answer());
}

TEST(ConnectionCheckTest, AnUnresolvableNameReportsUnreachable) {
  Check c;
  std::promise<bool> result;
  ASSERT_EQ(c.check.OnTick("", [&](bool reachable) { result.set_value(reachable); }),
            ConnectionCheck::TickResult::kProbing);
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(future.get());
}

TEST(ConnectionCheckTest, AConnectPastItsLimitCountsAsFailed) {
  // The clock jumps a minute on every reading: each attempt is past its limit at once, even
  // against a listener that would accept.
  LoopbackListener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  auto t = ConnectionCheck::Clock::now();
  c.check.SetClock([&t] { return t += 1min; });
  ASSERT_EQ(c.Tick(), ConnectionCheck::TickResult::kProbing);
  EXPECT_FALSE(c.Answer());
}

TEST(ConnectionCheckTest, ATickWhileAProbeRunsIsSkipped) {
  // The probe is held inside its done: until it returns the check is still busy.
  LoopbackListener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  ASSERT_EQ(c.check.OnTick("127.0.0.1",
                           [&](bool) {
                             entered.set_value();
                             released.wait_for(10s);
                           }),
            ConnectionCheck::TickResult::kProbing);
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(c.Tick(), ConnectionCheck::TickResult::kBusy);
  release.set_value();
  c.check.Cancel();
  EXPECT_FALSE(c.check.Probing());

  // The next tick starts afresh.
  ASSERT_EQ(c.Tick(), ConnectionCheck::TickResult::kProbing);
  EXPECT_TRUE(c.Answer());
}

}  // namespace
}  // namespace tessaly::link
