// A DVR's command port on loopback for the link tests: accepts connections on a port the system
// chooses, lets a test read the client's requests and send replies byte by byte.  Every wait is
// bounded, so a broken client fails a test instead of hanging it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace tessaly::link::testing {

inline constexpr int kFakeWaitMs = 5000;

// One accepted connection, the DVR's end.
class FakeDvrPeer {
 public:
  explicit FakeDvrPeer(int fd) : fd_(fd) {}
  ~FakeDvrPeer();
  FakeDvrPeer(const FakeDvrPeer&) = delete;
  FakeDvrPeer& operator=(const FakeDvrPeer&) = delete;

  // Up to n bytes: fewer when the client closed the connection or the wait ran out.
  std::vector<std::uint8_t> Read(std::size_t n, int waitMs = kFakeWaitMs);
  bool Send(const std::uint8_t* bytes, std::size_t length);
  bool Send(const std::vector<std::uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }
  template <std::size_t N>
  bool Send(const std::array<std::uint8_t, N>& bytes) {
    return Send(bytes.data(), N);
  }
  // True once the client has closed its end (reads end of stream).
  bool WaitClosed(int waitMs = kFakeWaitMs);
  // Closes with a reset (RST) instead of an orderly close.
  void Reset();
  void Close();

 private:
  int fd_ = -1;
};

class FakeDvr {
 public:
  // Listens on 127.0.0.1, port chosen by the system.  With a backlog of 0 one unaccepted
  // connection fills the queue and later connects hang, as towards a DVR that does not answer.
  explicit FakeDvr(int backlog = 8) : listener_(backlog) {}
  ~FakeDvr() = default;
  FakeDvr(const FakeDvr&) = delete;
  FakeDvr& operator=(const FakeDvr&) = delete;

  std::uint16_t Port() const { return listener_.Port(); }
  // The next connection, or null when none came within waitMs.
  std::unique_ptr<FakeDvrPeer> Accept(int waitMs = kFakeWaitMs);
  // Stops listening: later connects are refused.
  void StopListening();

 private:
  test_support::LoopbackListener listener_;
};

// A 52-byte reply with its header and the bytes the client reads (12-15).
std::array<std::uint8_t, 52> MakeReply(std::uint8_t kind, std::uint8_t group, std::uint8_t code,
                                       std::uint8_t b12 = 0, std::uint8_t b13 = 0,
                                       std::uint8_t b14 = 0, std::uint8_t b15 = 0);
// A list count reply: the count little-endian in bytes 12-15.
std::array<std::uint8_t, 52> MakeCountReply(std::uint8_t group, std::uint32_t count);
// n list entries whose bytes count up from seed, so misplaced bytes show.
std::vector<std::uint8_t> MakeEntries(std::size_t n, std::uint8_t seed);

// "AA AA 01 ..." for readable comparisons of exact bytes.
std::string Hex(const std::uint8_t* bytes, std::size_t length);
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  return Hex(bytes.data(), bytes.size());
}

// Polls the condition until it holds or waitMs pass; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int waitMs = kFakeWaitMs);

}  // namespace tessaly::link::testing
