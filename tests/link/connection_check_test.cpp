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

namespace tessaly::link {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 at a port the system chose.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::uint16_t Port() const { return port_; }
  // Accepts one queued connection, if any is waiting; -1 when none.
  int AcceptWaiting() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return -1;
    return ::accept(fd_, nullptr, nullptr);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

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
  Listener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  c.seen = true;
  EXPECT_EQ(c.Tick(), ConnectionCheck::TickResult::kVideoFlowing);
  EXPECT_FALSE(c.seen);
  EXPECT_FALSE(c.check.Probing());
  EXPECT_EQ(dvr.AcceptWaiting(), -1);
}

TEST(ConnectionCheckTest, AReachableDvrIsProbedTwiceAndEachProbeIsClosed) {
  Listener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  ASSERT_EQ(c.Tick(), ConnectionCheck::TickResult::kProbing);
  EXPECT_TRUE(c.Answer());
  EXPECT_EQ(c.clears, 1);
  c.check.Cancel();  // joins the probe thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = dvr.AcceptWaiting();
    ASSERT_GE(fd, 0) << "attempt " << attempt;
    EXPECT_TRUE(PeerClosed(fd));
    ::close(fd);
  }
  EXPECT_EQ(dvr.AcceptWaiting(), -1);
}

TEST(ConnectionCheckTest, ARefusedConnectReportsUnreachable) {
  std::uint16_t port = 0;
  {
    Listener gone;
    port = gone.Port();
  }
  Check c;
  c.check.SetProbePort(port);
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
  Listener dvr;
  Check c;
  c.check.SetProbePort(dvr.Port());
  auto t = ConnectionCheck::Clock::now();
  c.check.SetClock([&t] { return t += 1min; });
  ASSERT_EQ(c.Tick(), ConnectionCheck::TickResult::kProbing);
  EXPECT_FALSE(c.Answer());
}

TEST(ConnectionCheckTest, ATickWhileAProbeRunsIsSkipped) {
  // The probe is held inside its done: until it returns the check is still busy.
  Listener dvr;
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
