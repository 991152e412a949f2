// TimedSocket: a SocketBase whose Recv reads exactly the asked length, giving up only after a
// stretch without any progress (60 seconds on the AV connection).
#pragma once

#include <chrono>

#include "link/socket_base.h"

namespace tessaly::link {

class TimedSocket : public SocketBase {
 public:
  static constexpr std::chrono::milliseconds kDefaultNoProgressLimit{60000};

  TimedSocket() = default;
  ~TimedSocket() override = default;

  // Exactly `length` bytes into `buffer` (zeroed first).  Returns `length`; 0 when `length` is 0,
  // `buffer` is null or the peer closed the connection; -1 on an error, or when no byte arrived
  // for the no-progress limit.  Every byte that arrives restarts the limit.
  long Recv(void* buffer, std::size_t length, int flags) override;

  // Tests shorten the limit; the AV connection keeps the default.
  void SetNoProgressLimit(std::chrono::milliseconds limit) { noProgressLimit_ = limit; }
  std::chrono::milliseconds NoProgressLimit() const { return noProgressLimit_; }

 private:
  std::chrono::milliseconds noProgressLimit_ = kDefaultNoProgressLimit;
};

}  // namespace tessaly::link
