#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "link/socket_base.h"
#include "link/timed_socket.h"

namespace tessaly::link {
namespace {

using namespace std::chrono_literals;

// A TimedSocket on one end of a connected pair; the test writes on the other.
class TimedSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_TRUE(socket.Attach(fds[0]));
    peer = fds[1];
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
  }
  void ClosePeer() {
    ::close(peer);
    peer = -1;
  }
  TimedSocket socket;
  int peer = -1;
};

TEST_F(TimedSocketTest, ExactReadCollectsPiecesInOrder) {
  std::thread writer([this] {
    const std::uint8_t bytes[52] = {1, 2, 3};
    for (const auto& [from, to] : {std::pair{0, 10}, {10, 11}, {11, 52}}) {
      ASSERT_EQ(::send(peer, bytes + from, static_cast<std::size_t>(to - from), 0), to - from);
      std::this_thread::sleep_for(2ms);
    }
  });
  std::uint8_t buffer[52];
  EXPECT_EQ(socket.Recv(buffer, sizeof buffer, 0), 52);
  writer.join();
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[51], 0);
}

TEST_F(TimedSocketTest, ZeroLengthReadsNothingAndClosedPeerIsZero) {
  const std::uint8_t byte = 0x5A;
  ASSERT_EQ(::send(peer, &byte, 1, 0), 1);
  std::uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(socket.Recv(buffer, 0, 0), 0);
  EXPECT_EQ(socket.Recv(nullptr, 4, 0), 0);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(socket.Recv(buffer, 1, 0), 1);  // the byte is still there
  EXPECT_EQ(buffer[0], 0x5A);

  // A close in the middle of a read is 0, not -1, and the buffer starts zeroed.
  ASSERT_EQ(::send(peer, &byte, 1, 0), 1);
  ClosePeer();
  EXPECT_EQ(socket.Recv(buffer, 4, 0), 0);
  EXPECT_EQ(buffer[1], 0);
}

TEST_F(TimedSocketTest, NoProgressLimitEndsTheReadAndProgressRestartsIt) {
  socket.SetNoProgressLimit(60ms);
  std::uint8_t buffer[8];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.Recv(buffer, sizeof buffer, 0), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  EXPECT_EQ(socket.LastError(), ETIMEDOUT);

  // Eight bytes 30 ms apart: 240 ms in all, but never 60 ms without progress.
  std::thread writer([this] {
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(30ms);
      const std::uint8_t b = static_cast<std::uint8_t>(i);
      ASSERT_EQ(::send(peer, &b, 1, 0), 1);
    }
  });
  socket.SetNoProgressLimit(200ms);
  EXPECT_EQ(socket.Recv(buffer, sizeof buffer, 0), 8);
  writer.join();
  EXPECT_EQ(buffer[7], 7);
}

TEST_F(TimedSocketTest, ReadSomeTakesWhatHasArrivedUnderTheSameLimits) {
  // What is there, without waiting for the rest of the buffer.
  const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(::send(peer, bytes, sizeof bytes, 0), 5);
  std::uint8_t buffer[64] = {};
  EXPECT_EQ(socket.RecvSome(buffer, sizeof buffer), 5);
  EXPECT_EQ(buffer[4], 5);
  // Never more than asked; the rest stays for the next read.
  ASSERT_EQ(::send(peer, bytes, sizeof bytes, 0), 5);
  EXPECT_EQ(socket.RecvSome(buffer, 2), 2);
  EXPECT_EQ(socket.RecvSome(buffer, sizeof buffer), 3);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(socket.RecvSome(buffer, 0), 0);

  // Nothing within the no-progress limit is a time-out, not a closed peer.
  socket.SetNoProgressLimit(60ms);
  EXPECT_EQ(socket.RecvSome(buffer, sizeof buffer), -1);
  EXPECT_EQ(socket.LastError(), ETIMEDOUT);

  // A byte that comes later within the limit is waited for.
  socket.SetNoProgressLimit(10s);
  std::thread writer([this] {
    std::this_thread::sleep_for(20ms);
    const std::uint8_t b = 0x42;
    ASSERT_EQ(::send(peer, &b, 1, 0), 1);
  });
  EXPECT_EQ(socket.RecvSome(buffer, sizeof buffer), 1);
  writer.join();
  EXPECT_EQ(buffer[0], 0x42);

  // A shutdown from another thread wakes a waiting read as a closed connection.
  std::thread stopper([this] {
    std::this_thread::sleep_for(20ms);
    socket.Shutdown();
  });
  EXPECT_EQ(socket.RecvSome(buffer, sizeof buffer), 0);
  stopper.join();
}

TEST_F(TimedSocketTest, ShutdownFromAnotherThreadWakesABlockedRead) {
  std::thread stopper([this] {
    std::this_thread::sleep_for(20ms);
    socket.Shutdown();
  });
  std::uint8_t buffer[4];
  EXPECT_EQ(socket.Recv(buffer, sizeof buffer, 0), 0);
  stopper.join();
}

TEST(SocketBaseTest, CreateRejectsAnAddressTextThatIsNoIpv4Address) {
  for (const char* text : {"300.1.1.1", "1.2.3", "dvr.example", ""}) {
    SocketBase socket;
    EXPECT_EQ(socket.Create(0, SocketType::kStream, text), 0) << text;
    EXPECT_EQ(socket.LastError(), EINVAL) << text;
    EXPECT_FALSE(socket.Holds());
  }
  SocketBase socket;
  EXPECT_EQ(socket.Create(0, SocketType::kDatagram, "127.0.0.1"), 1);
  EXPECT_TRUE(socket.Holds());
  EXPECT_EQ(socket.Create(0, SocketType::kDatagram, "127.0.0.1"), 0);  // already holds one
}

TEST(SocketBaseTest, SendOnAResetConnectionFailsWithoutASignal) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  SocketBase socket;
  ASSERT_TRUE(socket.Attach(fds[0]));
  ::close(fds[1]);
  const std::uint8_t bytes[4] = {};
  // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
  EXPECT_EQ(socket.Send(bytes, sizeof bytes, 0), -1);
  EXPECT_EQ(socket.LastError(), EPIPE);
}

}  // namespace
}  // namespace tessaly::link
