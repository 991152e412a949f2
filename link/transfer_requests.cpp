#include "link/transfer_requests.h"

namespace tessaly::link {

void TransferRequests::DropOldest() {
  first_ = (first_ + 1) % kCapacity;
  --count_;
}

void TransferRequests::Sent(TransferRequest request) {
  if (count_ == kCapacity) DropOldest();
  ring_[(first_ + count_) % kCapacity] = request;
  ++count_;
}

bool TransferRequests::Answered(TransferRequest answer) {
  // Everything up to the request it answers has been answered or never will be.  An answer that
  // matches no request reports the DVR's state as it is now, after everything sent.
  std::size_t passed = count_;
  for (std::size_t i = 0; i < count_; ++i) {
    if (At(i) == answer) {
      passed = i + 1;
      break;
    }
  }
  for (std::size_t i = 0; i < passed; ++i) DropOldest();
  for (std::size_t i = 0; i < count_; ++i) {
    if (At(i) != answer) return false;
  }
  return true;
}

}  // namespace tessaly::link
