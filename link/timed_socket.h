// TimedSocket: a SocketBase whose Recv reads exactly the asked length, giving up only after a
// stretch without any progress (60 seconds on the AV connection); RecvSome takes whatever has
// arrived, under the same limit.
#pragma once

#include <chrono>
#include <cstddef>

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
  // What has arrived, 1 to `capacity` bytes, waiting for the first one at most the no-progress
  // limit.  Returns the count; 0 when `capacity` is 0, `buffer` is null or the peer closed the
  // connection; -1 on an error or when nothing arrived within the limit.
  long RecvSome(void* buffer, std::size_t capacity);

  // Tests shorten the limit; the AV connection keeps the default.
  void SetNoProgressLimit(std::chrono::milliseconds limit) { noProgressLimit_ = limit; }
  std::chrono::milliseconds NoProgressLimit() const { return noProgressLimit_; }

 private:
  using Clock = std::chrono::steady_clock;
  // One recv of at most `capacity` bytes that brings data or the peer's close, polling until
  // then or until `deadline` passes; results as RecvSome's.
  long RecvBefore(unsigned char* bytes, std::size_t capacity, int flags,
                  Clock::time_point deadline);

  std::chrono::milliseconds noProgressLimit_ = kDefaultNoProgressLimit;
};

}  // namespace tessaly::link
