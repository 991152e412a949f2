// The live and playback transfer requests a session has sent and the DVR has not answered yet,
// oldest first.  A request sets the transfer state it asks for at once; the DVR's answer to it
// confirms that state, but only while no request of the other kind has gone out since: a Pause
// and a quick Play send a stop and a start, and the stop's answer arriving after the Play must
// not turn the transfer off again.
//
// The DVR answers in order but does not answer every request, so an answer also takes off every
// older request it passes over.  An answer that matches no waiting request (the DVR changed the
// transfer by itself) reports the state as it is now: it takes off every request and counts.
// Not thread-safe: the session holds it under a lock of its own together with the transfer
// state.
#pragma once

#include <array>
#include <cstddef>

namespace tessaly::link {

enum class TransferRequest { kStart, kStop };

class TransferRequests {
 public:
  // At most this many requests are remembered; a longer run of unanswered ones forgets the
  // oldest.
  static constexpr std::size_t kCapacity = 16;

  // A request written to the DVR, in the order they are written.
  void Sent(TransferRequest request);
  // The DVR answered a request of this kind: takes it (and the older requests it passes over)
  // off, and tells whether the state the answer reports still stands.
  bool Answered(TransferRequest answer);
  // A new session: nothing waits.
  void Clear() { count_ = 0; }

 private:
  TransferRequest At(std::size_t index) const { return ring_[(first_ + index) % kCapacity]; }
  void DropOldest();

  std::array<TransferRequest, kCapacity> ring_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tessaly::link
