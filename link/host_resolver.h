// Host look-up for the DVR address: IPv4 only, a dotted address or a host name.
//
// The system resolver (getaddrinfo) cannot be interrupted, so nobody waits on it directly:
// look-ups run on a HostResolver's own thread, and the caller waits with a limit of its own
// (Resolve) or is called back (ResolveAsync).  That thread bounds its DNS queries by its own
// resolver state (one-second retransmissions, two tries per name server), so a stuck name server
// releases it within a few seconds and its owner can always join it.  Look-ups that other name
// services answer (files, mDNS, a directory) are bounded only by those services.
//
// Threads: every member function may be called from any thread.  Callbacks run on the
// resolver's thread and must not block; a GUI caller marshals the result itself (a queued
// invocation with a context object).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tessaly::link {

enum class ResolveStatus {
  kResolved,   // `address` holds the dotted text of the first IPv4 address
  kNoHost,     // unknown name, refused text, failed look-up, time-out or cancel
  kNoAddress,  // the name exists but has no IPv4 address
};

struct ResolveResult {
  ResolveStatus status = ResolveStatus::kNoHost;
  std::string address;

  bool Resolved() const { return status == ResolveStatus::kResolved; }
  // The address with `port`, ready for connect(2); false unless resolved.
  bool ToSocketAddress(std::uint16_t port, sockaddr_in& out) const;
};

// The longest host text looked up: the fixed field the name travels in.  Longer texts, empty
// ones and texts with an embedded NUL (which would look up a shorter, different name) are
// refused without a look-up.
inline constexpr std::size_t kMaxHostNameBytes = 60;
// What the connect paths wait for a look-up before they give up.
inline constexpr std::chrono::milliseconds kDefaultResolveLimit{5000};

// The look-up itself, blocking on the calling thread: a dotted address is parsed, a name goes
// to the system resolver.  HostResolver runs it on its own thread.
ResolveResult LookUpIpv4(const std::string& host);

class HostResolver {
 public:
  // What a look-up runs; tests put in one that answers from a table or holds its answer back.
  using Lookup = std::function<ResolveResult(const std::string& host)>;
  using Done = std::function<void(const ResolveResult& result)>;
  // Names one asynchronous look-up; 0 is never a ticket.
  using Ticket = std::uint64_t;

  // LookUpIpv4 unless `lookup` is given.  The thread starts with the first look-up.
  explicit HostResolver(Lookup lookup = {});
  // Drops waiting look-ups (their callbacks are not called) and joins the thread, which takes
  // as long as a look-up in progress still runs (see above for its bound).
  ~HostResolver();
  HostResolver(const HostResolver&) = delete;
  HostResolver& operator=(const HostResolver&) = delete;

  // Blocks for at most `limit`, or until cancelled() (asked every 100 ms) returns true; a
  // look-up that did not answer by then reports kNoHost and its late answer is dropped.
  ResolveResult Resolve(const std::string& host, std::chrono::milliseconds limit,
                        const std::function<bool()>& cancelled = {});

  // Queues a look-up; `done` is called once on the resolver's thread, unless Cancel came first.
  Ticket ResolveAsync(const std::string& host, Done done);
  // After Cancel returns, `done` of that ticket is neither running nor called later (called
  // from inside a callback, it cannot wait for that callback itself).  Unknown or finished
  // tickets are ignored.
  void Cancel(Ticket ticket);

 private:
  struct Request {
    Ticket ticket = 0;
    std::string host;
    Done done;
  };

  void Run();

  Lookup lookup_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Request> queue_;      // guarded by mutex_
  Ticket nextTicket_ = 0;          // guarded by mutex_
  Ticket running_ = 0;             // guarded by mutex_: the look-up in progress
  bool runningCancelled_ = false;  // guarded by mutex_
  Ticket calling_ = 0;             // guarded by mutex_: the ticket whose callback runs now
  bool stop_ = false;              // guarded by mutex_
  std::thread thread_;             // started under mutex_; joined by the destructor
};

// A blocking look-up with a limit for worker threads that keep no resolver of their own (the
// command and AV connections, the connection probe).  It runs on one resolver owned by the
// process, created on first use; its thread is joined when the program exits.
ResolveResult ResolveHost(const std::string& host,
                          std::chrono::milliseconds limit = kDefaultResolveLimit,
                          const std::function<bool()>& cancelled = {});

// The address record of a connection: the first IPv4 address of `host` and `port`.  True when
// `out` was filled.  What the AV connection's Create needs.
bool ResolveSocketAddress(const char* host, std::uint16_t port, sockaddr_in& out,
                          std::chrono::milliseconds limit = kDefaultResolveLimit);

}  // namespace tessaly::link
