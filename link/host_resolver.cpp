#include "link/host_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <resolv.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace tessaly::link {

namespace {

// DNS on the resolver's thread: one second before the first retransmission, two tries per name
// server (the system default is five seconds and two tries, per server and per search domain).
constexpr int kRetransmitSeconds = 1;
constexpr int kTries = 2;
// How often a blocking Resolve asks whether it was cancelled.
constexpr std::chrono::milliseconds kCancelSlice{100};

struct AddrInfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// The resolver state is per thread (glibc keeps `_res` thread-local); only this thread's
// queries get the short limits.
void BoundThisThreadsDnsQueries() {
  if (::res_init() != 0) return;
  _res.retrans = kRetransmitSeconds;
  _res.retry = kTries;
}

}  // namespace

bool ResolveResult::ToSocketAddress(std::uint16_t port, sockaddr_in& out) const {
  if (!Resolved()) return false;
  sockaddr_in record{};
  record.sin_family = AF_INET;
  record.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &record.sin_addr) != 1) return false;
  out = record;
  return true;
}

ResolveResult LookUpIpv4(const std::string& host) {
  ResolveResult result;
  if (host.empty() || host.size() > kMaxHostNameBytes || host.find('\0') != std::string::npos) {
    return result;
  }
  in_addr dotted{};
  if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    result.status = ResolveStatus::kResolved;
    result.address = host;
    return result;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &raw);
  const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
  if (rc == EAI_NODATA || rc == EAI_ADDRFAMILY) {
    result.status = ResolveStatus::kNoAddress;
    return result;
  }
  if (rc != 0) return result;
  for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addr == nullptr ||
        ai->ai_addrlen < static_cast<socklen_t>(sizeof(sockaddr_in))) {
      continue;
    }
    sockaddr_in sin{};
    std::memcpy(&sin, ai->ai_addr, sizeof sin);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text) == nullptr) continue;
    result.status = ResolveStatus::kResolved;
    result.address = text;
    return result;
  }
  result.status = ResolveStatus::kNoAddress;
  return result;
}

HostResolver::HostResolver(Lookup lookup)
    : lookup_(lookup ? std::move(lookup) : Lookup(&LookUpIpv4)) {}

HostResolver::~HostResolver() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
    runningCancelled_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

HostResolver::Ticket HostResolver::ResolveAsync(const std::string& host, Done done) {
  std::lock_guard lock(mutex_);
  if (stop_) return 0;
  const Ticket ticket = ++nextTicket_;
  queue_.push_back(Request{ticket, host, std::move(done)});
  if (!thread_.joinable()) thread_ = std::thread(&HostResolver::Run, this);
  changed_.notify_all();
  return ticket;
}

void HostResolver::Cancel(Ticket ticket) {
  if (ticket == 0) return;
  std::unique_lock lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->ticket == ticket) {
      queue_.erase(it);
      return;
    }
  }
  if (running_ == ticket) runningCancelled_ = true;
  if (std::this_thread::get_id() == thread_.get_id()) return;
  changed_.wait(lock, [&] { return calling_ != ticket; });
}

ResolveResult HostResolver::Resolve(const std::string& host, std::chrono::milliseconds limit,
                                    const std::function<bool()>& cancelled) {
  // The answer lands here; the callback holds its own reference, so a late one is harmless.
  struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<ResolveResult> result;
  };
  auto answer = std::make_shared<Answer>();
  const Ticket ticket = ResolveAsync(host, [answer](const ResolveResult& result) {
    {
      std::lock_guard lock(answer->mutex);
      answer->result = result;
    }
    answer->arrived.notify_all();
  });
  if (ticket == 0) return {};

  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::unique_lock lock(answer->mutex);
    for (;;) {
      if (answer->result) return *answer->result;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      if (cancelled) {
        lock.unlock();
        const bool stop = cancelled();
        lock.lock();
        if (stop) break;
      }
      const auto slice =
          std::min<std::chrono::steady_clock::duration>(deadline - now, kCancelSlice);
      answer->arrived.wait_for(lock, slice, [&] { return answer->result.has_value(); });
    }
  }
  Cancel(ticket);
  std::lock_guard lock(answer->mutex);
  // An answer may have come in just before the cancel.
  return answer->result.value_or(ResolveResult{});
}

void HostResolver::Run() {
  BoundThisThreadsDnsQueries();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    running_ = request.ticket;
    runningCancelled_ = false;
    lock.unlock();

    const ResolveResult result = lookup_(request.host);

    lock.lock();
    running_ = 0;
    if (runningCancelled_ || stop_ || !request.done) continue;
    calling_ = request.ticket;
    lock.unlock();
    request.done(result);
    request.done = nullptr;  // what the callback holds is released outside the lock
    lock.lock();
    calling_ = 0;
    changed_.notify_all();
  }
}

ResolveResult ResolveHost(const std::string& host, std::chrono::milliseconds limit,
                          const std::function<bool()>& cancelled) {
  // A dotted address needs no name service, and must not queue behind a name that is stuck.
  in_addr dotted{};
  if (host.find('\0') == std::string::npos && ::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    return LookUpIpv4(host);
  }
  static HostResolver resolver;
  return resolver.Resolve(host, limit, cancelled);
}

bool ResolveSocketAddress(const char* host, std::uint16_t port, sockaddr_in& out,
                          std::chrono::milliseconds limit) {
  if (host == nullptr) return false;
  return ResolveHost(host, limit).ToSocketAddress(port, out);
}

}  // namespace tessaly::link
