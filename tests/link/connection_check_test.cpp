// The connection check's probe against loopback listeners: two probes that leave nothing open,
// an unreachable DVR, the connect limit and cancelling.
#include "link/connection_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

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

constexpr auto kLimit = 10s;
const std::function<bool()> kNotCancelled;

TEST(ProbeTwiceTest, AReachableDvrIsProbedTwiceAndEachProbeIsClosed) {
  LoopbackListener dvr;
  EXPECT_TRUE(ProbeTwice("127.0.0.1", dvr.Port(), kLimit, kNotCancelled));
  for (int attempt = 0; attempt < 2; ++attempt) {
    const link::UniqueFd fd = dvr.Accept(0);
    ASSERT_TRUE(fd) << "attempt " << attempt;
    EXPECT_TRUE(PeerClosed(fd.Get()));
  }
  EXPECT_FALSE(dvr.Accept(0));
}

struct UnreachableCase {
  const char* name;
  const char* address;
  bool refusingPort;
};

class ProbeUnreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(ProbeUnreachable, ReportsUnreachable) {
  LoopbackListener dvr;
  const std::uint16_t port =
      GetParam().refusingPort ? test_support::RefusingLoopbackPort() : dvr.Port();
  EXPECT_FALSE(ProbeTwice(GetParam().address, port, kLimit, kNotCancelled));
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ProbeUnreachable,
    ::testing::Values(UnreachableCase{"Refused", "127.0.0.1", true},
                      UnreachableCase{"NoName", "", false},
                      // A text that starts with a digit but is no address is not looked up.
                      UnreachableCase{"NotAnAddress", "1.2.3.4.5", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ProbeTwiceTest, AConnectThatHangsEndsAtItsLimitOrWhenCancelled) {
  // A listener whose one place in the queue is taken: later connects hang, as towards a DVR
  // that no longer answers.
  LoopbackListener deaf(0);
  const link::UniqueFd filler = test_support::ConnectLoopback(deaf.Port());
  ASSERT_TRUE(filler);
  EXPECT_FALSE(ProbeTwice("127.0.0.1", deaf.Port(), 100ms, kNotCancelled));
  EXPECT_FALSE(ProbeTwice("127.0.0.1", deaf.Port(), kLimit, [] { return true; }));
}

}  // namespace
}  // namespace tessaly::link
