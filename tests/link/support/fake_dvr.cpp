#include "support/fake_dvr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tessaly::link::testing {

using test_support::WaitReadable;

FakeDvrPeer::~FakeDvrPeer() {
  Close();
}

std::vector<std::uint8_t> FakeDvrPeer::Read(std::size_t n, int waitMs) {
  std::vector<std::uint8_t> bytes(n);
  std::size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (got < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !WaitReadable(fd_, static_cast<int>(left))) break;
    const ssize_t r = ::recv(fd_, bytes.data() + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

bool FakeDvrPeer::Send(const std::uint8_t* bytes, std::size_t length) {
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd_, bytes + sent, length - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool FakeDvrPeer::WaitClosed(int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::uint8_t scratch[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !WaitReadable(fd_, static_cast<int>(left))) return false;
    const ssize_t r = ::recv(fd_, scratch, sizeof scratch, 0);
    if (r == 0) return true;
    if (r < 0) return errno == ECONNRESET;
  }
}

void FakeDvrPeer::Reset() {
  linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

void FakeDvrPeer::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::unique_ptr<FakeDvrPeer> FakeDvr::Accept(int waitMs) {
  link::UniqueFd fd = listener_.Accept(waitMs);
  if (!fd) return nullptr;
  const int noDelay = 1;
  ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  return std::make_unique<FakeDvrPeer>(fd.Release());
}

void FakeDvr::StopListening() {
  listener_.Close();
}

std::array<std::uint8_t, 52> MakeReply(std::uint8_t kind, std::uint8_t group, std::uint8_t code,
                                       std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                                       std::uint8_t b15) {
  std::array<std::uint8_t, 52> reply{};
  reply[0] = 0xAA;
  reply[1] = 0xAA;
  reply[2] = kind;
  reply[3] = group;
  reply[4] = code;
  reply[8] = 1;
  reply[12] = b12;
  reply[13] = b13;
  reply[14] = b14;
  reply[15] = b15;
  return reply;
}

std::array<std::uint8_t, 52> MakeCountReply(std::uint8_t group, std::uint32_t count) {
  return MakeReply(1, group, 2, static_cast<std::uint8_t>(count),
                   static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count >> 16),
                   static_cast<std::uint8_t>(count >> 24));
}

std::vector<std::uint8_t> MakeEntries(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n * 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  }
  return bytes;
}

std::string Hex(const std::uint8_t* bytes, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  return text;
}

bool WaitUntil(const std::function<bool()>& condition, int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tessaly::link::testing
