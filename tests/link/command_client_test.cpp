#include "link/command_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "link/socket_error.h"
#include "support/fake_dvr.h"

namespace tessaly::link {
namespace {

using testing::FakeDvr;
using testing::FakeDvrPeer;

class CommandClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.SetPorts(dvr.Port(), 0);
    ASSERT_EQ(client.Connect("127.0.0.1", PortSelector::kCommand), 1);
    peer = dvr.Accept();
    ASSERT_NE(peer, nullptr);
  }

  FakeDvr dvr;
  CommandClient client;
  std::unique_ptr<FakeDvrPeer> peer;
  std::atomic<std::int32_t> dvrDisks{-1};
};

TEST_F(CommandClientTest, ReceiveAllJoinsPiecesInOrder) {
  std::vector<std::uint8_t> sent(52);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i + 1);
  std::thread dvrSide([&] {
    peer->Send(sent.data(), 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peer->Send(sent.data() + 20, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peer->Send(sent.data() + 40, 12);
  });
  std::vector<std::uint8_t> got(52, 0xEE);
  EXPECT_EQ(client.ReceiveAll(got.data(), 52, &dvrDisks), 52);
  dvrSide.join();
  EXPECT_EQ(got, sent);
}

TEST_F(CommandClientTest, PeerCloseReadsAsZeroNotError) {
  peer->Close();
  std::uint8_t buffer[52];
  EXPECT_EQ(client.ReceiveAll(buffer, 52, &dvrDisks), 0);
}

// The no-progress limit, on an injected clock that steps at every look: while dvrDisks is -1 more
// than 30 s of silence fail the read; once the logon reply is handled nothing does.
struct LimitCase {
  const char* name;
  std::int32_t dvrDisks;
  int secondsPerLook;
  int dataAtSecond;  // the DVR sends 52 bytes once the clock reaches it; -1 never
  int expected;
};

class ReceiveAllLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReceiveAllLimit, AppliesOnlyBeforeLogon) {
  const LimitCase& c = GetParam();
  FakeDvr dvr;
  CommandClient client;
  client.SetPorts(dvr.Port(), 0);
  ASSERT_EQ(client.Connect("127.0.0.1", PortSelector::kCommand), 1);
  auto peer = dvr.Accept();
  ASSERT_NE(peer, nullptr);

  std::int64_t now = 1000;
  bool sent = false;
  const std::vector<std::uint8_t> reply(52, 0x5A);
  ReceiveTiming timing;
  timing.pollSliceMs = 1;
  timing.nowSeconds = [&] {
    const std::int64_t current = now;
    now += c.secondsPerLook;
    if (!sent && c.dataAtSecond >= 0 && current - 1000 >= c.dataAtSecond) {
      sent = peer->Send(reply);
    }
    return current;
  };
  client.SetReceiveTiming(timing);
  std::atomic<std::int32_t> dvrDisks{c.dvrDisks};
  std::vector<std::uint8_t> got(52);
  EXPECT_EQ(client.ReceiveAll(got.data(), 52, &dvrDisks), c.expected);
  if (c.expected == 52) {
    EXPECT_EQ(got, reply);
  }
}

INSTANTIATE_TEST_SUITE_P(Clock, ReceiveAllLimit,
                         ::testing::Values(LimitCase{"SilentBeforeLogon", -1, 1, -1, -1},
                                           LimitCase{"DataAfter29sBeforeLogon", -1, 1, 29, 52},
                                           LimitCase{"DataAfter32sBeforeLogon", -1, 1, 32, -1},
                                           LimitCase{"HourOfSilenceAfterLogon", 3, 60, 3600, 52}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CommandClientTest, WriteOnResetConnectionReturns10054) {
  const std::uint8_t request[16] = {0xAA, 0xAA, 1, 1, 9};
  ASSERT_EQ(client.Write(request, 16), 16);
  peer->Reset();
  // The reset reaches the client a moment later; until then the kernel accepts the write.
  int result = 16;
  for (int attempt = 0; attempt < 200 && result == 16; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    result = client.Write(request, 16);
  }
  EXPECT_EQ(result, sockerr::kConnectionReset);
}

TEST_F(CommandClientTest, ShutdownWakesABlockedReader) {
  dvrDisks = 0;  // no limit: only the shutdown can end the read
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.Shutdown();
  });
  std::uint8_t buffer[52];
  EXPECT_EQ(client.ReceiveAll(buffer, 52, &dvrDisks), 0);
  waker.join();
}

TEST_F(CommandClientTest, CloseReleasesOnceAndLeavesWritesFailing) {
  client.Close();
  client.Close();
  EXPECT_FALSE(client.IsOpen());
  const std::uint8_t request[16] = {};
  EXPECT_EQ(client.Write(request, 16), sockerr::kNotConnected);
  EXPECT_TRUE(peer->WaitClosed());
}

TEST(CommandClientConnect, FailsWithoutLeavingASocket) {
  std::uint16_t closedPort = 0;
  {
    FakeDvr gone;
    closedPort = gone.Port();
  }
  CommandClient client;
  client.SetPorts(closedPort, 0);
  EXPECT_EQ(client.Connect("127.0.0.1", PortSelector::kCommand), 0);
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(client.LastError(), sockerr::kConnectionRefused);
  EXPECT_EQ(client.Connect(nullptr, PortSelector::kCommand), 0);
  EXPECT_EQ(client.Connect("", PortSelector::kCommand), 0);
}

TEST(CommandClientConnect, CancelEndsTheWait) {
  FakeDvr dvr;
  CommandClient client;
  client.SetPorts(dvr.Port(), 0);
  EXPECT_EQ(client.Connect("127.0.0.1", PortSelector::kCommand, [] { return true; }), 0);
  EXPECT_FALSE(client.IsOpen());
}

TEST(CommandClientConnect, PortSelectorPicksTheAvPort) {
  FakeDvr dvr;
  CommandClient client;
  client.SetPorts(1, dvr.Port());
  ASSERT_EQ(client.Connect("127.0.0.1", PortSelector::kAv), 1);
  EXPECT_NE(dvr.Accept(), nullptr);
}

TEST(SocketError, MapsErrnoToSocketCodes) {
  struct Case {
    int errnoValue, code;
  };
  for (const Case c : {Case{ECONNRESET, 10054}, Case{EPIPE, 10054}, Case{EAGAIN, 10035},
                       Case{ENOBUFS, 10055}, Case{ECONNREFUSED, 10061}, Case{ETIMEDOUT, 10060},
                       Case{ENOTCONN, 10057}, Case{EINVAL, 10022}}) {
    EXPECT_EQ(SocketErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
  }
}

}  // namespace
}  // namespace tessaly::link
