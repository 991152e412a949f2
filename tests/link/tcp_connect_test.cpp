#include "link/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "tests/support/loopback_listener.h"

namespace tessaly::link {
namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

TEST(TcpConnectTest, AListeningPeerGivesANonBlockingCloseOnExecSocket) {
  test_support::LoopbackListener dvr;
  ConnectOutcome outcome = ConnectTcp(Loopback(dvr.Port()), 30s);
  ASSERT_TRUE(outcome.socket) << outcome.error;
  EXPECT_EQ(outcome.error, 0);
  EXPECT_NE(::fcntl(outcome.socket.Get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(outcome.socket.Get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(dvr.Accept());
}

TEST(TcpConnectTest, ARefusedConnectSaysWhy) {
  const ConnectOutcome outcome = ConnectTcp(Loopback(test_support::RefusingLoopbackPort()), 30s);
  EXPECT_FALSE(outcome.socket);
  EXPECT_EQ(outcome.error, ECONNREFUSED);
}

// A peer whose accept queue is full drops the handshake: the connect only ends at the limit or
// by a cancel.
TEST(TcpConnectTest, AConnectThatHangsEndsAtTheLimitOrWhenCancelled) {
  test_support::LoopbackListener dvr(0);
  const ConnectOutcome filler = ConnectTcp(Loopback(dvr.Port()), 30s);
  ASSERT_TRUE(filler.socket);
  const ConnectOutcome limited = ConnectTcp(Loopback(dvr.Port()), 1ms);
  EXPECT_FALSE(limited.socket);
  EXPECT_EQ(limited.error, ETIMEDOUT);
  int asked = 0;
  const ConnectOutcome cancelled =
      ConnectTcp(Loopback(dvr.Port()), 0ms, [&] { return ++asked > 2; });
  EXPECT_FALSE(cancelled.socket);
  EXPECT_EQ(cancelled.error, ECANCELED);
}

}  // namespace
}  // namespace tessaly::link
