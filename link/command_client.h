// The command connection to a DVR: one TCP stream to its command port.
//
// Threads: the command worker is the only reader (Read, ReceiveAll); requests are written from
// the user-interface thread and the worker (Write, each request whole under a lock); Shutdown
// may come from any thread to wake the reader.  Close from a thread other than the reader only
// after the reader has ended (the session joins its worker first).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "link/unique_fd.h"

namespace tessaly::link {

// Time in whole seconds on a steady clock; injectable so limits are tested without waiting.
using SecondsClock = std::function<std::int64_t()>;
SecondsClock SteadySecondsClock();

struct ReceiveTiming {
  SecondsClock nowSeconds = SteadySecondsClock();
  // Before the logon reply, more than this many seconds without a byte end ReceiveAll with -1.
  int noProgressLimitSeconds = 30;
  // Longest single wait in poll(); data and a shutdown wake it at once.
  int pollSliceMs = 1000;
};

enum class PortSelector { kCommand = 0, kAv = 1 };

class CommandClient {
 public:
  CommandClient();
  ~CommandClient();
  CommandClient(const CommandClient&) = delete;
  CommandClient& operator=(const CommandClient&) = delete;

  void SetPorts(std::uint16_t cmdPort, std::uint16_t avPort);
  void SetReceiveTiming(ReceiveTiming timing);
  // How long a Write may wait for room in the send buffer before it fails with 10060.
  void SetWriteLimitMs(int limitMs);

  // Resolves host (IPv4 only, dotted addresses too; a name look-up waits at most
  // kDefaultResolveLimit) and connects to the selected port.  The connect has no limit of its own
  // beyond the system's connect time-out.  Both waits end early (result 0) once cancelled()
  // returns true; it is asked every 100 ms.  1 on success, 0 on failure with no socket left open.
  int Connect(const char* host, PortSelector selector, const std::function<bool()>& cancelled = {});

  // One recv: bytes read, 0 when the peer closed, -1 on error or when nothing is waiting.
  int Read(void* buffer, int length);
  // The whole buffer in one request: the byte count, or on failure the positive socket error
  // code (10054 for a reset connection, 10057 when not connected).
  int Write(const void* buffer, int length);
  // Exactly length bytes: length, 0 when the peer closed, -1 on error or time-out.  The
  // no-progress limit applies only while *dvrDisks is -1 (no logon reply handled yet); with a
  // null dvrDisks it never applies.
  int ReceiveAll(void* buffer, int length, const std::atomic<std::int32_t>* dvrDisks);

  // Wakes a blocked reader: the socket reads as closed.  Any thread.
  void Shutdown();
  // Releases the socket exactly once; safe to call again.
  void Close();

  bool IsOpen() const { return ioSocket_.load() >= 0; }
  // The last socket error (diagnostics only).
  int LastError() const { return lastError_.load(); }

 private:
  // Waits until fd is readable (or writable); 1 ready, 0 time-out, -1 error.
  static int WaitFor(int fd, short events, int timeoutMs);

  std::uint16_t cmdPort_ = 5001;
  std::uint16_t avPort_ = 5000;
  ReceiveTiming timing_;
  int writeLimitMs_ = 1000;

  // Guards the descriptor against a Close racing a Write; never held while reading.
  std::mutex writeMutex_;
  std::atomic<bool> shutdownRequested_{false};
  UniqueFd socket_;  // guarded by writeMutex_: the connection, released once by Close
  // The descriptor reads and writes use (-1 when closed): the reader takes it without the lock,
  // which is why Close from another thread must wait until the reader has ended.
  std::atomic<int> ioSocket_{-1};
  std::atomic<int> lastError_{0};
};

}  // namespace tessaly::link
